/*
 * Tests the station window that app::build_ui builds, and the typed-EUI lookup behind its manual
 * mode. The Window fixture fills a DataHost from station test data, realises the UI with services
 * that fail or return at once, and shows it at 700×350. Tests then either write a FlashState into
 * the host and run an update pass, or drive the EUI box and buttons with QTest, and read back the
 * content, the state and which controls show. The lookup tests call app::lookup_typed_eui
 * directly, against the built-in credential table or one built from the known devices. Pixel tests
 * grab the CSV error view and find its red text lines to check how it is centred.
 */
#include "app/ui.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/data_host.hpp"
#include "common/credential_table.hpp"
#include "common/eui.hpp"
#include "common/release.hpp"
#include "common_tests/known_devices.hpp"
#include "embedded/firmware_image.hpp"
#include "test_services.hpp"

namespace {

using app::Content;
using app::FlashState;

// The article revision that every window and lookup test targets. It is parsed once, on the first
// call, and the result is dereferenced without a check, so the text must parse.
const common::ArticleRevision& target() {
    static const auto parsed = common::parse_article_revision("QZT410HoNO35-TB-P-2.c");
    return *parsed;
}

// The record the lookup is expected to return for the first known device: its tag UID, device EUI
// and app key, with the join EUI taken from the target's article and not from the device entry.
common::DeviceRecord table_record_with_target_join() {
    const auto& device = common_tests::KNOWN_DEVICES[0];
    return {*rfid::TagUid::from_str(device.tag_uid), *common::Eui::from_str(device.dev_eui),
            *common::article_join_eui(target().article), *common::AppKey::from_str(device.app_key)};
}

// Wraps a text as an error of kind Other, the form in which every failing service below answers.
base::Error failure(std::string text) { return base::Error{base::ErrorKind::Other, std::move(text)}; }

// Every outside service fails or does nothing at once, so that driving the window into any state runs
// its step without waiting; the tag reader records that it was asked.
app::WorkflowServices quiet_services(int& tag_reads) {
    // Starts from the shared test services and overrides each step the window can reach.
    app::WorkflowServices s = app_tests::test_services();
    // The counter is captured by reference, so it must outlive the services; the fixture keeps it
    // as a member for that reason.
    s.read_tag_uid = [&tag_reads](std::chrono::nanoseconds) -> base::Result<rfid::TagUid> {
        ++tag_reads;
        return std::unexpected(failure("no tag"));
    };
    s.probe_device = [](common::DeviceKind) -> base::Result<bool> { return std::unexpected(failure("no")); };
    // Removing the firmware file succeeds, while every step that would move a device forward fails
    // with "no".
    s.remove_firmware_file = []() -> base::Result<void> { return {}; };
    s.prepare_firmware_file = [](std::span<const std::uint8_t>, const common::AppKey&) -> base::Result<void> {
        return std::unexpected(failure("no"));
    };
    s.flash_device = [](common::DeviceKind, std::string_view) -> base::Result<void> {
        return std::unexpected(failure("no"));
    };
    s.export_record = [](const rfid::TagUid&, std::string_view,
                         const common::ArticleRevision&) -> base::Result<void> {
        return std::unexpected(failure("no"));
    };
    s.play_beeps = [](std::uint8_t, std::uint64_t, std::uint64_t) {};
    s.sleep = [](std::chrono::milliseconds) {};
    // Time never advances for the window, because now always returns the same default time point
    // and sleep returns at once.
    s.now = [] { return std::chrono::steady_clock::time_point{}; };
    return s;
}

// Each call to realise builds a new window. Tests that loop reset root_ between rounds. root_ is
// declared after host_, so it is destroyed first and the window never outlives the host it was
// realised against.
class Window : public ::testing::Test {
  protected:
    // A false rfid_mode selects typed EUI entry. A csv_error marks the data as failed with that
    // text. Calling this again replaces the host, so the earlier window has to be reset first.
    void realise(bool rfid_mode = true, std::optional<std::string> csv_error = std::nullopt) {
        auto [data, receiver] = app_tests::station_data();
        receiver_.emplace(std::move(receiver));
        if (csv_error) {
            data.csv_error = *csv_error;
            data.csv_failed = true;
        }
        host_.emplace(std::move(data));
        root_.reset(app::build_ui(app::UiOptions{"KORVEN GmbH", rfid_mode, quiet_services(tag_reads_),
                                                 common::credential_table(), app::firmware_image()})
                        .realise(*host_));
        // This is the size the layout tests measure against; at it, the scroll panel is 500 wide.
        root_->resize(700, 350);
        root_->show();
    }

    // Writes the state straight into the host's data and runs update_pass so the widgets follow
    // it; no button and no service takes part.
    void set_state(FlashState state) {
        host_->data().content.state = std::move(state);
        host_->update_pass();
    }
    [[nodiscard]] const Content& content() const { return host_->data().content; }
    [[nodiscard]] const FlashState& state() const { return content().state; }
    // Each visibility check asks both the content node (cast to ContentEither) and the Qt widget,
    // so a test fails if either side disagrees with the other.
    [[nodiscard]] bool eui_entry_showing() const {
        return static_cast<app::ContentEither*>(root_->flash()->eui_entry())->showing() &&
               root_->eui_box()->isVisible();
    }
    [[nodiscard]] bool update_showing() const {
        return static_cast<app::ContentEither*>(root_->flash()->update_button())->showing() &&
               root_->update_device_button()->isVisible();
    }
    [[nodiscard]] bool ok_showing() const {
        return static_cast<app::ContentEither*>(root_->flash()->ok_button())->showing() &&
               root_->ok_button()->isVisible();
    }
    // Sends one key event per character to the EUI box, as a user typing would.
    void type(const QString& text) { QTest::keyClicks(root_->eui_box(), text); }
    void click_update_device() { QTest::mouseClick(root_->update_device_button(), Qt::LeftButton); }

    // Counts read_tag_uid calls. Tests expect 0 to show that a click did not already run the
    // reader.
    int tag_reads_ = 0;
    std::optional<app::ReportReceiver> receiver_;
    std::optional<app::DataHost> host_;
    std::unique_ptr<app::StationRoot> root_;
};

TEST_F(Window, MainColumn_ShowsTheFixedTextsHeadingAndReminderInTheDarkTheme) {
    realise();
    EXPECT_TRUE(root_->main_panel_showing());
    EXPECT_EQ(root_->customer_label()->text(), "Caldrinex Firmware Update Tool for KORVEN GmbH");
    EXPECT_EQ(root_->heading_label()->text(),
              "Update QZT410HoNO35-TB-P to REV2.c Firmware Version 2024.09.03.00");
    EXPECT_EQ(root_->input_label()->text(), "RFID input using an RFID reader");
    EXPECT_EQ(root_->reminder_label()->text(), "Please keep each device paired with its back cover");

    EXPECT_EQ(root_->palette().color(QPalette::Window), QColor(0x29, 0x29, 0x29));
    for (QLabel* label : {root_->customer_label(), root_->heading_label(), root_->input_label()}) {
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0xF0, 0xF0, 0xEA));
        EXPECT_EQ(label->font().pixelSize(), 15);
        EXPECT_FALSE(label->wordWrap());
    }
    EXPECT_EQ(root_->reminder_label()->palette().color(QPalette::WindowText), QColor(0xFF, 0xFF, 0x00));
    EXPECT_EQ(root_->reminder_label()->font().pixelSize(), 18);
    EXPECT_EQ(root_->reminder_label()->font().weight(), QFont::Bold);
    EXPECT_EQ(root_->scroll()->width(), 500);
    EXPECT_EQ(root_->update_device_button()->text(), "Update Device");
    EXPECT_EQ(root_->ok_button()->text(), "OK");
    EXPECT_EQ(root_->eui_box()->placeholderText(), "Device EUI");
}

// QRect::bottom is inclusive, so bottom()+1 is the first row below a widget. The heading sits
// directly under the customer label, the reminder 10 px below the input label, and the scroll
// panel 20 px below the reminder.
TEST_F(Window, MainColumn_StacksItsChildrenFromTheTopCentredWithTheirSpacers) {
    realise();
    const auto centre = [](QWidget* w) { return w->geometry().center().x(); };
    const int middle = root_->main_column()->width() / 2;
    for (QWidget* w : std::vector<QWidget*>{root_->customer_label(), root_->heading_label(),
                                            root_->input_label(), root_->reminder_label(), root_->scroll()})
        EXPECT_NEAR(centre(w), middle, 1) << w->metaObject()->className();
    EXPECT_EQ(root_->customer_label()->y(), 10);
    EXPECT_EQ(root_->heading_label()->y(), root_->customer_label()->geometry().bottom() + 1);
    EXPECT_EQ(root_->reminder_label()->y(), root_->input_label()->geometry().bottom() + 1 + 10);
    EXPECT_EQ(root_->scroll()->y(), root_->reminder_label()->geometry().bottom() + 1 + 20);
    // The panel takes the rest of the height.
    EXPECT_EQ(root_->scroll()->geometry().bottom() + 1, root_->height());
}

// One row of the visibility table: the state to set, and whether Update Device and OK should show
// in it.
struct VisibilityCase {
    const char* name;
    FlashState state;
    bool update_button;
    bool ok_button;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const VisibilityCase& c, std::ostream* os) { *os << c.name; }

class ControlsPerState : public Window, public ::testing::WithParamInterface<VisibilityCase> {};

TEST_P(ControlsPerState, FollowTheStateAndTheEntryOnlyInManualIdle) {
    const auto& c = GetParam();
    for (const bool rfid_mode : {true, false}) {
        realise(rfid_mode);
        // Failed shows OK and hides Update Device. Passing through it first means each case's
        // state arrives as a change from the opposite buttons.
        set_state(FlashState::Failed{"before"});
        set_state(c.state);
        EXPECT_EQ(update_showing(), c.update_button) << "rfid_mode " << rfid_mode;
        EXPECT_EQ(ok_showing(), c.ok_button) << "rfid_mode " << rfid_mode;
        // The EUI entry shows only in manual mode, and only in Idle.
        EXPECT_EQ(eui_entry_showing(), !rfid_mode && c.state.is<FlashState::Idle>())
            << "rfid_mode " << rfid_mode;
        root_.reset();
    }
}

// Built during static initialisation. It is used by the state cases and by the lookup that finds a
// device.
const common::DeviceRecord Record = table_record_with_target_join();

INSTANTIATE_TEST_SUITE_P(
    EveryState, ControlsPerState,
    ::testing::Values(VisibilityCase{"Idle", FlashState::Idle{}, true, false},
                      VisibilityCase{"Start", FlashState::Start{}, false, false},
                      VisibilityCase{"DetectRfid", FlashState::DetectRfid{}, false, false},
                      VisibilityCase{"PlugIn", FlashState::PlugIn{Record}, false, false},
                      VisibilityCase{"DetectDevice", FlashState::DetectDevice{Record}, false, false},
                      VisibilityCase{"Release", FlashState::Release{Record}, false, false},
                      VisibilityCase{"Flashing", FlashState::Flashing{Record}, false, false},
                      VisibilityCase{"ListCredentials", FlashState::ListCredentials{Record.tag_uid}, false,
                                     false},
                      VisibilityCase{"Succeeded", FlashState::Succeeded{}, false, true},
                      VisibilityCase{"Failed", FlashState::Failed{"x"}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// In RFID mode a click goes straight to Start without reading the box. The earlier Idle message
// does not hold it back.
TEST_F(Window, UpdateDeviceInRfidMode_StartsWithoutALookupAndHidesTheButton) {
    realise();
    set_state(FlashState::Idle{"an earlier message"});
    click_update_device();
    EXPECT_TRUE(state().is<FlashState::Start>());
    EXPECT_EQ(content().eui, "");
    EXPECT_EQ(tag_reads_, 0);  // the tag is read by the next step, a turn of the loop later
    EXPECT_FALSE(update_showing());
    EXPECT_FALSE(eui_entry_showing());
}

// OK after a failure returns to an Idle state whose message is empty.
TEST_F(Window, OkAfterFailed_ClearsTheTextAndShowsUpdateDeviceAgain) {
    realise();
    set_state(FlashState::Failed{"Cannot detect device"});
    QTest::mouseClick(root_->ok_button(), Qt::LeftButton);
    ASSERT_TRUE(state().is<FlashState::Idle>());
    EXPECT_EQ(state().get_if<FlashState::Idle>()->message, "");
    EXPECT_TRUE(update_showing());
    EXPECT_FALSE(ok_showing());
}

// Every key updates content().eui, and the state stays Idle while typing.
TEST_F(Window, TypingInManualMode_SetsTheEuiAndKeepsTheStateIdle) {
    realise(false);
    type("4b-4f");
    EXPECT_EQ(content().eui, "4b-4f");
    EXPECT_TRUE(state().is<FlashState::Idle>());
    EXPECT_TRUE(eui_entry_showing());
}

// An empty or malformed text fails with Eui::from_str's own message. A well-formed EUI that is not
// in the table gives "Cannot find " and the typed text. In both cases the box keeps what was
// typed.
TEST_F(Window, ManualLookupThatFails_ShowsTheErrorAsTheIdleMessageAndKeepsTheText) {
    struct Case {
        QString typed;
        std::string message;
    };
    const std::vector<Case> cases{
        {"", common::Eui::from_str("").error().message},
        {"4b-4f-52-00-00-00-00-99", "Cannot find 4b-4f-52-00-00-00-00-99"},
        // The join EUI printed beside the device EUI on a label: the first line holds it, as its join EUI.
        {"4b-4f-52-56-4f-4c-44-01", "Cannot find 4b-4f-52-56-4f-4c-44-01"},
        {"not an eui", common::Eui::from_str("not an eui").error().message},
    };
    for (const auto& c : cases) {
        realise(false);
        type(c.typed);
        click_update_device();
        ASSERT_TRUE(state().is<FlashState::Idle>()) << c.typed.toStdString();
        EXPECT_EQ(state().get_if<FlashState::Idle>()->message, c.message);
        EXPECT_EQ(content().eui, c.typed.toStdString());
        EXPECT_EQ(root_->eui_box()->text(), c.typed);
        EXPECT_TRUE(eui_entry_showing());
        EXPECT_EQ(tag_reads_, 0);
        root_.reset();
    }
}

// All three typed forms find Record and go straight to PlugIn. The first state line then shows the
// record's tag UID after "RFID ".
TEST_F(Window, ManualLookupThatFinds_EmptiesTheBoxAndGoesStraightToPlugIn) {
    // Upper case and bare digits are the same EUI: the table is searched for its own text form.
    for (const QString typed : {"4b-4f-52-00-00-00-00-01", "4B-4F-52-00-00-00-00-01", "4b4f520000000001"}) {
        realise(false);
        type(typed);
        click_update_device();
        const auto* plug_in = state().get_if<FlashState::PlugIn>();
        ASSERT_NE(plug_in, nullptr) << typed.toStdString();
        EXPECT_EQ(plug_in->record, Record);
        EXPECT_EQ(content().eui, "");
        EXPECT_EQ(root_->eui_box()->text(), "");
        EXPECT_FALSE(eui_entry_showing());
        EXPECT_FALSE(update_showing());
        EXPECT_EQ(app::state_lines(state())[0]->text, "RFID 04:A1:7C:2B:5D:80:01");
        EXPECT_EQ(tag_reads_, 0);
        root_.reset();
    }
}

// For an article without a join EUI, a device that is found gives "Unsupported Revision" and a
// missing one gives "Cannot find". So the table is searched before the join EUI is needed.
TEST(LookupTypedEui, TargetWithoutAJoinEui_FailsOnlyAfterTheTableLookup) {
    const auto no_join = common::parse_article_revision("QZT410HaNO35-44-2.c");
    ASSERT_TRUE(no_join);
    const auto found = app::lookup_typed_eui(*no_join, "4b-4f-52-00-00-00-00-01", common::credential_table());
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().message, "Unsupported Revision");
    const auto missing =
        app::lookup_typed_eui(*no_join, "4b-4f-52-00-00-00-00-99", common::credential_table());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Cannot find 4b-4f-52-00-00-00-00-99");
}

// The known devices, then a device whose EUI is the first line's join EUI: a whole-line search for that
// EUI meets the first line before it.
std::string table_with_a_device_eui_that_is_an_earlier_join_eui() {
    std::string table;
    // Each known device's line is added with a trailing newline.
    for (const auto& device : common_tests::KNOWN_DEVICES) table += std::string(device.line) + "\n";
    std::string late(common_tests::KNOWN_DEVICES[3].line);
    // Each replace length equals the length of the text it replaces: a tag UID is 20 characters
    // and an EUI is 23. If find returned npos, replace would throw std::out_of_range.
    late.replace(late.find("04:A1:7C:2B:5D:80:04"), 20, "04:A1:7C:2B:5D:80:09");
    late.replace(late.find("4b-4f-52-00-00-00-00-04"), 23, "4b-4f-52-56-4f-4c-44-01");
    return table + late + "\n";
}

// One lookup case. missing is compared after "Cannot find " and is used only when found_dev_eui is
// empty.
struct SharedJoinEuiCase {
    const char* name;
    bool built_in_table;  // else the known devices with the late device above
    std::string_view typed;
    std::string_view found_dev_eui;  // empty: refused with "Cannot find " and `missing`
    std::string_view missing;
};

void PrintTo(const SharedJoinEuiCase& c, std::ostream* os) { *os << c.name; }

class LookupTypedEuiInATableOfSharedJoinEuis : public ::testing::TestWithParam<SharedJoinEuiCase> {};

// A typed EUI may appear on a line as that line's join EUI. The test expects a refusal of kind
// NotFound in that case, and a match only on the device EUI column. A match always carries the
// target's join EUI.
TEST_P(LookupTypedEuiInATableOfSharedJoinEuis, FindsOnlyALineWhoseDeviceEuiIsTheTypedOne) {
    const auto& c = GetParam();
    const std::string own_table = table_with_a_device_eui_that_is_an_earlier_join_eui();
    const std::string_view table =
        c.built_in_table ? common::credential_table() : std::string_view(own_table);
    const auto found = app::lookup_typed_eui(target(), c.typed, table);
    if (c.found_dev_eui.empty()) {
        ASSERT_FALSE(found) << "took the device " << found->dev_eui.to_string();
        EXPECT_EQ(found.error().kind, base::ErrorKind::NotFound);
        EXPECT_EQ(found.error().message, "Cannot find " + std::string(c.missing));
    } else {
        ASSERT_TRUE(found) << found.error().message;
        EXPECT_EQ(found->dev_eui.to_string(), c.found_dev_eui);
        EXPECT_EQ(found->join_eui, *common::article_join_eui(target().article));
    }
}

// The first three cases type join EUIs of the built-in table in three forms, and the message names
// each in lower case with hyphens. The next two use the extended table: the late device's EUI is
// refused, while the fourth known device's unchanged EUI is still found.
INSTANTIATE_TEST_SUITE_P(
    TypedForms, LookupTypedEuiInATableOfSharedJoinEuis,
    ::testing::Values(SharedJoinEuiCase{"FirstLinesJoinEui", true, "4b-4f-52-56-4f-4c-44-01", "",
                                        "4b-4f-52-56-4f-4c-44-01"},
                      SharedJoinEuiCase{"SecondLinesJoinEuiInUpperCase", true, "4B-4F-52-56-4F-4C-44-02", "",
                                        "4b-4f-52-56-4f-4c-44-02"},
                      SharedJoinEuiCase{"FourthLinesJoinEuiAsBareDigits", true, "4b4f52564f4c4403", "",
                                        "4b-4f-52-56-4f-4c-44-03"},
                      SharedJoinEuiCase{"DeviceEuiThatIsAnEarlierLinesJoinEui", false,
                                        "4b-4f-52-56-4f-4c-44-01", "", "4b-4f-52-56-4f-4c-44-01"},
                      SharedJoinEuiCase{"DeviceEuiBesideThatLine", false, "4B4F520000000004",
                                        "4b-4f-52-00-00-00-00-04", ""},
                      SharedJoinEuiCase{"DeviceEuiOfTheBuiltInTable", true, "4B-4F-52-00-00-00-00-03",
                                        "4b-4f-52-00-00-00-00-03", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A CSV failure hides the main column and Update Device, and shows only the error label, in bold
// red 18 px text that wraps.
TEST_F(Window, CsvCreationFailed_ShowsOnlyTheRedWrappedMessage) {
    const std::string message = "Read-only file system (os error 30)";
    realise(true, message);
    EXPECT_FALSE(root_->main_panel_showing());
    EXPECT_FALSE(root_->main_column()->isVisible());
    EXPECT_FALSE(root_->update_device_button()->isVisible());
    QLabel* error = root_->error_label();
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text().toStdString(), message);
    EXPECT_EQ(error->palette().color(QPalette::WindowText), QColor(0xFF, 0x00, 0x00));
    EXPECT_EQ(error->font().pixelSize(), 18);
    EXPECT_EQ(error->font().weight(), QFont::Bold);
    EXPECT_TRUE(error->wordWrap());
}

// A text line of a picture: its left and right edges.
struct PaintedLine {
    int left = 0, right = 0;
};

// The lines painted in red, top to bottom, `pitch` pixels apart; the first starts at the topmost red.
std::vector<PaintedLine> red_lines(const QImage& image, int pitch) {
    std::vector<PaintedLine> lines;
    int first_top = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // A pixel counts as red only if red is above 200 and green and blue are below 60,
            // which drops blended edge pixels.
            if (qRed(p) <= 200 || qGreen(p) >= 60 || qBlue(p) >= 60) continue;
            if (first_top < 0) first_top = y;
            // Some glyphs reach a little above the capitals that start a line.
            const auto index = static_cast<std::size_t>((y - first_top + 2) / pitch);
            while (lines.size() <= index) lines.push_back({image.width(), -1});
            lines[index].left = std::min(lines[index].left, x);
            lines[index].right = std::max(lines[index].right, x);
        }
    }
    return lines;
}

TEST_F(Window, CsvErrorView_CentresTheTextAsOneBlockWhoseLinesStartAtOneLeftEdge) {
    struct Case {
        QSize window;
        std::string message;
        std::size_t painted_lines;  // the text's lines, and more where they wrap
    };
    // At 700 wide the three message lines paint as three. At 300 wide one of them wraps, which
    // gives four.
    const std::vector<Case> cases{
        {{700, 350},
         "Cannot create file\nQZT_Device_Credentials_2026-12-11.csv\nNo such file or directory (os error 2)",
         3},
        {{300, 350}, "Cannot create file\nQZT.csv\nNo such file or directory (os error 2)", 4},
    };
    for (const auto& c : cases) {
        realise(true, c.message);
        root_->resize(c.window);
        // Renders the window and its children into an image so the painted text can be measured.
        const QImage shot = root_->grab().toImage();
        const std::vector<PaintedLine> lines =
            red_lines(shot, QFontMetrics(root_->error_label()->font()).lineSpacing());
        ASSERT_EQ(lines.size(), c.painted_lines) << c.window.width();
        int left = shot.width(), right = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Glyphs differ a little in where their ink starts.
            EXPECT_NEAR(lines[i].left, lines[0].left, 2) << "line " << i << " at " << c.window.width();
            left = std::min(left, lines[i].left);
            right = std::max(right, lines[i].right);
        }
        // The middle of the whole block, not of each line, must lie within 3 px of the middle of
        // the image.
        EXPECT_NEAR((left + right) / 2, shot.width() / 2, 3) << c.window.width();
        EXPECT_NEAR(root_->error_label()->geometry().center().y(), shot.height() / 2, 1);
        root_.reset();
    }
}

TEST_F(Window, BothViews_ShrinkBelowTheirLabelsWhichOverflowTheWindowInstead) {
    for (const std::optional<std::string>& csv_error :
         {std::optional<std::string>{},
          std::optional<std::string>{"Cannot create file\nQZT.csv\nRead-only"}}) {
        realise(true, csv_error);
        // Runs the pending layout requests so that the minimum size reflects the built layout
        // before it is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // A zero minimum size lets resize go all the way down to 1×1 in both views.
        EXPECT_EQ(root_->minimumSize(), QSize(0, 0));
        root_->resize(300, 150);
        EXPECT_EQ(root_->size(), QSize(300, 150));
        root_->resize(1, 1);
        EXPECT_EQ(root_->size(), QSize(1, 1));
        root_.reset();
    }
}

TEST_F(Window, LongFailureText_ScrollsInsteadOfWrapping) {
    realise();
    // The 200 W's overflow the width and the 40 newlines overflow the height, so the flash content
    // grows beyond the 500-wide panel and both scroll bars get a range.
    set_state(FlashState::Failed{std::string(200, 'W') + "\n" + std::string(40, '\n') + "end"});
    EXPECT_GT(root_->flash()->width(), 500);
    EXPECT_GT(root_->scroll()->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(root_->scroll()->verticalScrollBar()->maximum(), 0);
}

}  // namespace
