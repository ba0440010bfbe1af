#include "app/startup.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/credential_table.hpp"
#include "common/lookup.hpp"
#include "common/release.hpp"
#include "common_tests/known_devices.hpp"
#include "test_services.hpp"

namespace {

using app::ExternalUpdate;
using app::FlashState;
using Log = std::vector<std::string>;

rfid::TagUid uid(std::uint8_t last) { return rfid::TagUid{{0x04, 0xA1, 0x7C, 0x2B, 0x5D, 0x80, last}}; }

struct Mail {
    std::string customer;
    std::string target;
    std::string release;
    std::vector<rfid::TagUid> uids;
    std::string relay_host;
};

// Start-up with every outside effect recorded: the CSV creation, the launch (which plays the open
// window's part on the data it is handed) and the mail.
class Startup : public ::testing::Test {
  protected:
    Startup() {
        config_.target = "QZT410HoNO35-TB-P-2.c";
        config_.customer = "KORVEN GmbH";
        config_.window_title = "Caldrinex Firmware Update Tool";
        config_.window_width = 700.0;
        config_.window_height = 350.0;
        config_.mail.relay_host = "relay.example.test";
        services_.workflow = app_tests::test_services();

        services_.create_credentials_csv = [this](common::DeviceKind kind,
                                                  const common::Customer& customer) -> base::Result<void> {
            log_.push_back("create_credentials_csv " + std::to_string(static_cast<int>(kind)) + " " +
                           (customer == common::Customer::other("KORVEN GmbH") ? "free text" : "other"));
            if (csv_error_) return std::unexpected(*csv_error_);
            return {};
        };
        services_.workflow.remove_firmware_file = [this]() -> base::Result<void> {
            log_.push_back("remove_firmware_file");
            return std::unexpected(
                base::Error{base::ErrorKind::NotFound, "No such file or directory (os error 2)"});
        };
        services_.launch = [this](const app::WindowDesc& window, ExternalUpdate data,
                                  const std::function<void()>& display_lost) {
            log_.push_back("launch " + window.title + " " + std::to_string(window.width) + "x" +
                           std::to_string(window.height));
            seen_ = data;
            seen_->content.report_sender = {};  // a kept handle would hold the drain open
            // Devices flashed while the window is open, one of them twice; a copy of the data is a
            // further sending handle, gone with the window like the data itself.
            const ExternalUpdate copy = data;
            for (const auto& sent : window_sends_) copy.content.report_sender.send(sent);
            // Qt would end the process right after; here the data's handles are all still there.
            if (display_lost_) display_lost();
        };
        services_.send_report_mail = [this](std::string_view customer, const common::ArticleRevision& target,
                                            std::string_view release, std::span<const rfid::TagUid> uids,
                                            const app::MailSettings& settings) -> base::Result<void> {
            log_.push_back("send_report_mail");
            mails_.push_back({std::string(customer),
                              target.to_string(),
                              std::string(release),
                              {uids.begin(), uids.end()},
                              settings.relay_host});
            if (mail_error_.empty()) return {};
            return std::unexpected(base::Error{base::ErrorKind::Other, mail_error_});
        };
    }

    int run() { return app::run_station(config_, services_); }

    app::StartupConfig config_;
    app::StartupServices services_;
    std::optional<base::Error> csv_error_;
    std::vector<rfid::TagUid> window_sends_;
    bool display_lost_ = false;
    std::string mail_error_ = "Couldn't resolve host name";  // empty: the mail goes
    std::optional<ExternalUpdate> seen_;
    std::vector<Mail> mails_;
    Log log_;
};

TEST_F(Startup, UnusableTarget_StopsWith101BeforeAnyFileOrWindow) {
    for (const std::string target : {"QZT410HoNO35-TB-P", "no such article-2.c", "QZT410HoNO35-TB-P-2.b"}) {
        log_.clear();
        config_.target = target;
        testing::internal::CaptureStderr();
        EXPECT_EQ(run(), 101) << target;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(target), std::string::npos) << said;
        EXPECT_EQ(log_, Log{}) << target;
    }
}

TEST_F(Startup, NormalRun_RemovesAStaleWorkFileCreatesTheCsvFileThenLaunchesTheWindowOverTheInitialData) {
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(log_, (Log{"remove_firmware_file", "create_credentials_csv 0 free text",
                         "launch Caldrinex Firmware Update Tool 700.000000x350.000000"}));
    ASSERT_TRUE(seen_);
    ASSERT_TRUE(seen_->content.state.is<FlashState::Idle>());
    EXPECT_EQ(seen_->content.state.get_if<FlashState::Idle>()->message, "");
    EXPECT_EQ(seen_->content.eui, "");
    EXPECT_EQ(seen_->content.target.to_string(), "QZT410HoNO35-TB-P-2.c");
    EXPECT_EQ(seen_->firmware_version, "2024.09.03.00");
    EXPECT_EQ(seen_->csv_error, "");
    EXPECT_FALSE(seen_->csv_failed);
}

TEST_F(Startup, CsvFileThatCannotBeCreated_IsShownAndTheRunEndsNormallyWithoutMail) {
    csv_error_ = base::Error{base::ErrorKind::ReadOnlyFilesystem, "Read-only file system (os error 30)"};
    EXPECT_EQ(run(), 0);
    ASSERT_TRUE(seen_);
    EXPECT_TRUE(seen_->csv_failed);
    EXPECT_EQ(seen_->csv_error, "Read-only file system (os error 30)");
    EXPECT_TRUE(mails_.empty());
}

TEST_F(Startup, NoDeviceUpdated_NoMail) {
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(mails_.empty());
}

TEST_F(Startup, DevicesUpdated_AreMailedOnceEachInOrderOfFirstUpdateAndAFailedMailChangesNothing) {
    window_sends_ = {uid(3), uid(1), uid(3), uid(2), uid(1)};
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(mails_.size(), 1u);
    EXPECT_EQ(mails_[0].customer, "KORVEN GmbH");
    EXPECT_EQ(mails_[0].target, "QZT410HoNO35-TB-P-2.c");
    EXPECT_EQ(mails_[0].release, "2024.09.03.00");
    EXPECT_EQ(mails_[0].uids, (std::vector{uid(3), uid(1), uid(2)}));
    EXPECT_EQ(mails_[0].relay_host, "relay.example.test");
}

TEST_F(Startup, DisplayLostWithTheWindowOpen_MailsWhatIsQueuedOnceEachWithoutWaitingForTheWindow) {
    window_sends_ = {uid(3), uid(1), uid(3)};
    display_lost_ = true;
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(mails_.size(), 1u);
    EXPECT_EQ(mails_[0].uids, (std::vector{uid(3), uid(1)}));
    EXPECT_EQ(mails_[0].relay_host, "relay.example.test");
}

// What standard error says of the mail, after the window closed or the display was lost.
struct MailOutcomeCase {
    const char* name;
    bool display_lost;
    std::string mail_error;  // empty: the mail goes
    std::string said;
};

void PrintTo(const MailOutcomeCase& c, std::ostream* os) { *os << c.name; }

class MailOutcome : public Startup, public ::testing::WithParamInterface<MailOutcomeCase> {};

TEST_P(MailOutcome, AFailedMailIsOneLineOnStandardErrorWithItsErrorAndUidsAndTheExitCodeStaysZero) {
    const auto& c = GetParam();
    window_sends_ = {uid(3), uid(1), uid(3)};
    display_lost_ = c.display_lost;
    mail_error_ = c.mail_error;
    testing::internal::CaptureStderr();
    const int code = run();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(mails_.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MailOutcome,
    ::testing::Values(
        MailOutcomeCase{"FailedAfterTheWindowClosed", false, "Couldn't resolve host name",
                        "The report mail was not sent: Couldn't resolve host name; the tag UIDs it held: "
                        "04:A1:7C:2B:5D:80:03 04:A1:7C:2B:5D:80:01\n"},
        MailOutcomeCase{"FailedAfterTheDisplayWasLost", true, "Couldn't resolve host name",
                        "The report mail was not sent: Couldn't resolve host name; the tag UIDs it held: "
                        "04:A1:7C:2B:5D:80:03 04:A1:7C:2B:5D:80:01\n"},
        MailOutcomeCase{
            "FailedWithAnErrorOfTwoLinesThatSaysItWasNotSent", false,
            "The report mail was not sent: Couldn't connect to server\n(curl error 7: Couldn't "
            "connect to server)",
            "The report mail was not sent: Couldn't connect to server (curl error 7: Couldn't "
            "connect to server); the tag UIDs it held: 04:A1:7C:2B:5D:80:03 04:A1:7C:2B:5D:80:01\n"},
        MailOutcomeCase{"SentAfterTheWindowClosed", false, "", ""},
        MailOutcomeCase{"SentAfterTheDisplayWasLost", true, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CollectReportedUids, EndsOnceTheQueueIsEmptyAndNoSenderIsLeft) {
    auto [sender, receiver] = app::make_report_channel();
    sender.send(uid(1));
    sender.send(uid(1));
    sender.send(uid(9));
    { const app::ReportSender gone = std::move(sender); }
    EXPECT_EQ(app::collect_reported_uids(receiver), (std::vector{uid(1), uid(9)}));
}

// The window on Qt's offscreen platform with every workflow service scripted, and something outside
// the program (a stop signal, the display going away) happening while one of them runs.
enum class SignalAt { Idle, TagWait, DeviceWait, Flashing, Listing, Tones };

class ScriptedRun {
  protected:
    virtual ~ScriptedRun() = default;
    // Runs inside the service call named by `at` (Idle: once the window is up).
    virtual void happen_at(SignalAt at) = 0;

    app::WorkflowServices services() {
        app::WorkflowServices s = app_tests::test_services();
        s.read_tag_uid = [this](std::chrono::nanoseconds) -> base::Result<rfid::TagUid> {
            calls_.push_back("read_tag_uid");
            happen_at(SignalAt::TagWait);
            return rfid::TagUid::from_str(common_tests::KNOWN_DEVICES[0].tag_uid);
        };
        s.find_record_by_tag = [this](common::DeviceKind kind, const rfid::TagUid& tag,
                                      std::string_view table) {
            calls_.push_back("find_record_by_tag");
            return common::find_record_by_tag(kind, tag, table);
        };
        s.article_join_eui = [this](common::Article article) {
            calls_.push_back("article_join_eui");
            return common::article_join_eui(article);
        };
        s.probe_device = [this](common::DeviceKind) -> base::Result<bool> {
            calls_.push_back("probe_device");
            happen_at(SignalAt::DeviceWait);
            return true;
        };
        s.remove_firmware_file = [this]() -> base::Result<void> {
            calls_.push_back("remove_firmware_file");
            return {};
        };
        s.prepare_firmware_file = [this](std::span<const std::uint8_t>,
                                         const common::AppKey&) -> base::Result<void> {
            calls_.push_back("prepare_firmware_file");
            return {};
        };
        s.flash_device = [this](common::DeviceKind, std::string_view) -> base::Result<void> {
            calls_.push_back("flash_device");
            happen_at(SignalAt::Flashing);
            return {};
        };
        s.export_record = [this](const rfid::TagUid&, std::string_view,
                                 const common::ArticleRevision&) -> base::Result<void> {
            calls_.push_back("export_record");
            happen_at(SignalAt::Listing);
            return {};
        };
        s.play_beeps = [this](std::uint8_t count, std::uint64_t, std::uint64_t) {
            calls_.push_back("play_beeps " + std::to_string(count));
            happen_at(SignalAt::Tones);
        };
        s.sleep = [](std::chrono::milliseconds) {};
        s.now = [] { return std::chrono::steady_clock::time_point{}; };
        return s;
    }

    static app::StationRoot* station_root() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* root = dynamic_cast<app::StationRoot*>(widget)) return root;
        return nullptr;
    }

    // Opens the window over a fresh state, clicks "Update Device" (or, for Idle, lets the idle window
    // meet what happens) and returns once the window has closed; false when it never did.
    bool run_window(SignalAt at, const std::function<void()>& display_lost = {}) {
        auto [sender, receiver] = app::make_report_channel();
        ExternalUpdate data;
        data.content.target = *common::parse_article_revision("QZT410HoNO35-TB-P-2.c");
        data.content.report_sender = std::move(sender);
        receiver_.emplace(std::move(receiver));
        const app::WindowDesc window{
            app::build_ui(app::UiOptions{"KORVEN GmbH", true, services(), common::credential_table()}),
            "Caldrinex Firmware Update Tool", 700.0, 350.0};

        QTimer::singleShot(0, [&] {
            if (at == SignalAt::Idle) {
                happen_at(SignalAt::Idle);
            } else {
                station_root()->update_device_button()->click();
            }
        });
        // Only a window that never closes meets this; it ends the loop so that the test can fail.
        bool closed = true;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [&] {
            closed = false;
            QCoreApplication::exit(1);
        });
        deadline.start(30000);
        app::run_window(window, std::move(data), display_lost);
        deadline.stop();
        // The quit that Qt queues for its last window would end the next test's loop at once.
        QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
        return closed;
    }

    Log calls_;
    std::optional<app::ReportReceiver> receiver_;
};

struct SignalCase {
    const char* name;
    SignalAt at;
    Log calls;  // every service call of the run, in order
    bool reported;

    friend void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }
};

// SIGTERM, as an operator's session or a service manager sends it.
class SignalDuringTheRun : public ScriptedRun, public testing::TestWithParam<SignalCase> {
  protected:
    void happen_at(SignalAt at) override {
        if (GetParam().at == at) std::raise(SIGTERM);
    }
};

TEST_P(SignalDuringTheRun, ClosesTheWindowOnceTheRunningStepHasEndedAndStartsNoOtherStep) {
    const SignalCase& c = GetParam();
    EXPECT_TRUE(run_window(c.at));
    EXPECT_EQ(station_root(), nullptr);
    EXPECT_EQ(calls_, c.calls);
    EXPECT_EQ(app::collect_reported_uids(*receiver_).size(), c.reported ? 1u : 0u);
}

const Log TAG_STEP = {"read_tag_uid", "find_record_by_tag", "article_join_eui"};
Log with(Log first, const Log& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}
const Log WHOLE_UPDATE =
    with(TAG_STEP, {"probe_device", "remove_firmware_file", "prepare_firmware_file", "flash_device",
                    "remove_firmware_file", "export_record", "play_beeps 3"});

INSTANTIATE_TEST_SUITE_P(
    Cases, SignalDuringTheRun,
    testing::Values(SignalCase{"Idle", SignalAt::Idle, {}, false},
                    SignalCase{"TagWait", SignalAt::TagWait, TAG_STEP, false},
                    SignalCase{"DeviceWait", SignalAt::DeviceWait, with(TAG_STEP, {"probe_device"}), false},
                    SignalCase{"Flashing", SignalAt::Flashing, WHOLE_UPDATE, true},
                    SignalCase{"Tones", SignalAt::Tones, WHOLE_UPDATE, true}),
    [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// Qt's xcb platform warns that the X connection broke and ends the process as soon as the warning has
// been handled. It meets the broken connection between two events: after a step has ended and posted
// its command, before that command is delivered. Offscreen, the warning is given at that moment by an
// event posted ahead of the step's command.
class Xcb : public QObject {
  public:
    // The warning comes between two events, ahead of the command of the step that is running now.
    void break_connection() {
        QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
    }

  protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        qWarning("The X11 connection broke (error 1). Did the X11 server die?");
        return true;
    }
};

class DisplayLostDuringTheRun : public ScriptedRun, public testing::TestWithParam<SignalCase> {
  protected:
    void happen_at(SignalAt at) override {
        if (GetParam().at == at) xcb_.break_connection();
    }

    Xcb xcb_;
};

TEST_P(DisplayLostDuringTheRun, FinishesTheDeviceTheToolHasWrittenThenReportsAndStartsNoWrite) {
    const SignalCase& c = GetParam();
    std::size_t queued = 0;
    EXPECT_TRUE(run_window(c.at, [&] {
        calls_.push_back("display lost");
        queued = app::queued_reported_uids(*receiver_).size();
        // Qt would end the process here.
        station_root()->close();
    }));
    EXPECT_EQ(calls_, c.calls);
    EXPECT_EQ(queued, c.reported ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayLostDuringTheRun,
    testing::Values(SignalCase{"DeviceWait", SignalAt::DeviceWait,
                               with(TAG_STEP, {"probe_device", "display lost"}), false},
                    SignalCase{"Flashing", SignalAt::Flashing, with(WHOLE_UPDATE, {"display lost"}), true},
                    SignalCase{"Listing", SignalAt::Listing, with(WHOLE_UPDATE, {"display lost"}), true}),
    [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// Logging rules of the user or the desktop (QT_LOGGING_RULES, a qtlogging.ini) may switch off the
// warnings of Qt's default category, in which Qt's xcb platform says that the connection broke.
struct RulesCase {
    const char* name;
    const char* rules;
    bool warnings_printed;

    friend void PrintTo(const RulesCase& c, std::ostream* out) { *out << c.name; }
};

class DisplayLostUnderLoggingRules : public ScriptedRun, public testing::TestWithParam<RulesCase> {
  protected:
    void SetUp() override {
        printed().clear();
        QLoggingCategory::setFilterRules(QString::fromUtf8(GetParam().rules));
        previous_ = qInstallMessageHandler(&DisplayLostUnderLoggingRules::print);
    }
    void TearDown() override {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
    }

    void happen_at(SignalAt at) override {
        if (at != SignalAt::Flashing) return;
        qWarning("A warning of the program's own");
        xcb_.break_connection();
    }

    // What went on to be printed, in place of standard error.
    static Log& printed() {
        static Log lines;
        return lines;
    }
    static void print(QtMsgType, const QMessageLogContext&, const QString& text) {
        printed().push_back(text.toStdString());
    }

    QtMessageHandler previous_ = nullptr;
    Xcb xcb_;
};

TEST_P(DisplayLostUnderLoggingRules,
       StillFinishesAndReportsTheWrittenDevice_AndPrintsOnlyWhatTheRulesLetThrough) {
    std::size_t queued = 0;
    bool lost = false;
    EXPECT_TRUE(run_window(SignalAt::Flashing, [&] {
        lost = true;
        queued = app::queued_reported_uids(*receiver_).size();
        station_root()->close();
    }));
    EXPECT_TRUE(lost);
    EXPECT_EQ(calls_, WHOLE_UPDATE);
    EXPECT_EQ(queued, 1u);

    // Once the window has gone, the rules decide alone again.
    qWarning("A warning after the window");
    const Log all = {"A warning of the program's own",
                     "The X11 connection broke (error 1). Did the X11 server die?",
                     "A warning after the window"};
    EXPECT_EQ(printed(), GetParam().warnings_printed ? all : Log{});
}

INSTANTIATE_TEST_SUITE_P(Rules, DisplayLostUnderLoggingRules,
                         testing::Values(RulesCase{"None", "", true},
                                         RulesCase{"DefaultWarningsOff", "default.warning=false", false},
                                         RulesCase{"EverythingOff", "*=false", false}),
                         [](const testing::TestParamInfo<RulesCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
