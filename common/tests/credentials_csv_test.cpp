/*
 * Tests the credentials CSV end to end, each test in a fresh working directory. They cover the
 * day's name, the headers, creation of the day's file, row exports from the credential table, the
 * order in which export steps report errors, and the row and update helpers. On Linux, file size
 * limits and a small tmpfs make header writes and appends fail partway. The tests then check that
 * the folder holds no part of a header or row, and that a later start or export writes whole text.
 * Another program's appends are acted out through a handle of its own.
 */
#include "common/credentials_csv.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/credential_table.hpp"
#include "common/record.hpp"
#include "common_tests/known_devices.hpp"

#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using base::ErrorKind;
using common::Customer;
using common::DeviceKind;
using common_tests::KNOWN_DEVICES;

// The system's codes for a missing file, for a missing directory on the way to a file, and for a
// directory where the day's file should be.
#ifdef _WIN32
constexpr int kNoSuchFile = 2;       // ERROR_FILE_NOT_FOUND
constexpr int kNoSuchDirectory = 3;  // ERROR_PATH_NOT_FOUND
constexpr int kIsADirectory = 5;     // ERROR_ACCESS_DENIED: Windows opens no directory as a file
#else
// On POSIX a missing file and a missing folder on its path both give ENOENT.
constexpr int kNoSuchFile = ENOENT;
constexpr int kNoSuchDirectory = ENOENT;
constexpr int kIsADirectory = EISDIR;
#endif

const std::string kToday = "2024-05-01";
const std::string kTomorrow = "2024-05-02";
// kTodayFile is the name credentials_csv_name forms from kToday.
const std::string kTodayFile = "QZT_Device_Credentials_2024-05-01.csv";
const std::string kTomorrowFile = "QZT_Device_Credentials_2024-05-02.csv";

// The date is copied into the clock, so every call gives the same day; tests that cross midnight
// capture a variable by reference instead.
common::DateSource fixed_date(std::string date) {
    return [date] { return date; };
}

// The text must parse: the result is used without a check.
common::ArticleRevision target(std::string_view text) { return *common::parse_article_revision(text); }

const common::ArticleRevision kTarget = target("QZT410HoNO35-TB-P-2.c");
const Customer kCustomer = Customer::other("KORVEN GmbH");

rfid::TagUid tag(std::string_view text) { return *rfid::TagUid::from_str(text); }

// Read in binary, so a CR in the file comes back as it is.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Binary and truncating, so the file then holds exactly text.
void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::size_t columns_of(std::string_view line) { return common::split_columns(line).size(); }

// Each test runs in a fresh, empty working directory of its own.
class CredentialsCsv : public testing::Test {
  protected:
    // Two random numbers form the folder name, so runs side by side do not share a folder. The
    // working directory moves into it, since every day's file and draft is named relative to it.
    void SetUp() override {
        std::random_device random;
        dir_ = fs::temp_directory_path() /
               ("credentials_csv_" + std::to_string(random()) + std::to_string(random()));
        fs::create_directory(dir_);
        previous_ = fs::current_path();
        fs::current_path(dir_);
    }

    // The old working directory comes back first, so the folder removed is not the current one.
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }

    // Names only, in the iterator's unspecified order; the tests compare with no name or a single
    // name, where order does not matter.
    static std::vector<fs::path> files() {
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(".")) out.push_back(entry.path().filename());
        return out;
    }

  private:
    fs::path dir_;
    fs::path previous_;
};

TEST(CredentialsCsvName, IsFormedFromTheDateAtEveryCall) {
    std::string date = kToday;
    // The clock reads date by reference, so changing date between calls shows that the name is not
    // kept from the first call.
    const common::DateSource clock = [&date] { return date; };
    EXPECT_EQ(common::credentials_csv_name(clock), kTodayFile);
    date = kTomorrow;
    EXPECT_EQ(common::credentials_csv_name(clock), kTomorrowFile);
}

TEST(CredentialsCsvName, IsFormedFromTheLocalDateByDefault) {
    const std::string before = common::local_date();
    const std::string name = common::credentials_csv_name();
    const std::string after = common::local_date();
    // The clock may pass midnight between the calls.
    EXPECT_TRUE(name == "QZT_Device_Credentials_" + before + ".csv" ||
                name == "QZT_Device_Credentials_" + after + ".csv")
        << name;
}

// The counts tie to the rows. BRAND_HEADER's 7 match brand_row's fields. VALVE and JRX have 17: 9
// head columns, 4 statuses and 4 delivery columns. WQ has one status fewer, 16.
TEST(CredentialsCsvHeaders, HaveTheirLengthsAndColumnCounts) {
    EXPECT_EQ(common::BRAND_HEADER.size(), 72u);
    EXPECT_EQ(common::VALVE_HEADER.size(), 280u);
    EXPECT_EQ(common::JRX_HEADER.size(), 254u);
    EXPECT_EQ(common::WQ_HEADER.size(), 235u);
    EXPECT_EQ(columns_of(common::BRAND_HEADER), 7u);
    EXPECT_EQ(columns_of(common::VALVE_HEADER), 17u);
    EXPECT_EQ(columns_of(common::JRX_HEADER), 17u);
    EXPECT_EQ(columns_of(common::WQ_HEADER), 16u);
}

struct HeaderCase {
    DeviceKind kind;
    Customer customer;
    std::string_view header;

    // Gives gtest a readable case in failure messages: the kind as a number and the customer's
    // text.
    friend void PrintTo(const HeaderCase& c, std::ostream* os) {
        *os << "kind " << static_cast<int>(c.kind) << ", " << c.customer.to_string();
    }
};

class CreationHeader : public CredentialsCsv, public testing::WithParamInterface<HeaderCase> {};

// A single name in the folder means the draft used to write the header is gone.
TEST_P(CreationHeader, NewFileHoldsTheHeaderOfCustomerAndKind) {
    ASSERT_TRUE(common::create_credentials_csv(GetParam().kind, GetParam().customer, fixed_date(kToday)));
    EXPECT_EQ(files(), std::vector<fs::path>{kTodayFile});
    EXPECT_EQ(read_file(kTodayFile), GetParam().header);
}

const Customer kTavor = Customer::brand(Customer::Kind::Tavor);

// The header goes by the customer's kind, not its name. An other customer with the brand's name
// gets the device kind's header, while the brand kind gets BRAND_HEADER for every device kind, KX
// too. KX for anyone else gives an empty file.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CreationHeader,
    testing::Values(HeaderCase{DeviceKind::Valve, kCustomer, common::VALVE_HEADER},
                    HeaderCase{DeviceKind::JRX, kCustomer, common::JRX_HEADER},
                    HeaderCase{DeviceKind::WQ, kCustomer, common::WQ_HEADER},
                    HeaderCase{DeviceKind::KX, kCustomer, ""},
                    HeaderCase{DeviceKind::Valve, Customer::brand(Customer::Kind::Alvenra),
                               common::VALVE_HEADER},
                    HeaderCase{DeviceKind::Valve, Customer::other("Tavor"), common::VALVE_HEADER},
                    HeaderCase{DeviceKind::Valve, kTavor, common::BRAND_HEADER},
                    HeaderCase{DeviceKind::JRX, kTavor, common::BRAND_HEADER},
                    HeaderCase{DeviceKind::WQ, kTavor, common::BRAND_HEADER},
                    HeaderCase{DeviceKind::KX, kTavor, common::BRAND_HEADER}));

TEST_F(CredentialsCsv, ExistingFileOfTheDayIsKeptAsItIs) {
    // The earlier file has another kind's header and an unended row, yet neither start rewrites or
    // completes it.
    const std::string earlier = std::string(common::JRX_HEADER) + "row one\nrow two without end";
    write_file(kTodayFile, earlier);
    EXPECT_TRUE(common::create_credentials_csv(DeviceKind::Valve, kCustomer, fixed_date(kToday)));
    EXPECT_TRUE(common::create_credentials_csv(DeviceKind::Valve, kTavor, fixed_date(kToday)));
    EXPECT_EQ(read_file(kTodayFile), earlier);
}

TEST_F(CredentialsCsv, StartingTwiceKeepsTheFirstRunsHeaderAndRows) {
    // The export between the starts shows that the second start keeps rows too, not just the
    // header.
    ASSERT_TRUE(common::create_credentials_csv(DeviceKind::Valve, kCustomer, fixed_date(kToday)));
    ASSERT_TRUE(common::export_record(tag(KNOWN_DEVICES[0].tag_uid), common::credential_table(), kTarget,
                                      fixed_date(kToday)));
    const std::string after_first_run = read_file(kTodayFile);
    ASSERT_TRUE(common::create_credentials_csv(DeviceKind::Valve, kCustomer, fixed_date(kToday)));
    EXPECT_EQ(read_file(kTodayFile), after_first_run);
}

TEST_F(CredentialsCsv, CreationFailureNamesTheFileAndKeepsTheSystemsKind) {
    // The folder does not exist, so making the draft in it fails. The error keeps NotFound and
    // gains the file name and the system's message.
    const std::string name = "missing_dir/" + kTodayFile;
    const auto created = common::create_credentials_file(DeviceKind::Valve, name, kCustomer);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().kind, ErrorKind::NotFound);
    EXPECT_EQ(created.error().message,
              "Cannot create file\n" + name + "\n" + base::os_error(kNoSuchDirectory).message);
    // Nothing is made in the working directory: the draft goes next to the day's name, inside the
    // missing folder.
    EXPECT_TRUE(files().empty());
}

// The row of the first known device after an update to the build's target, exported on kToday.
const std::string kFirstRow =
    "04:A1:7C:2B:5D:80:01;4b-4f-52-00-00-00-00-01;4b-4f-52-56-4a-45-00-03;00 01 02 03 04 05 06 07 08 09 0a "
    "0b 0c 0d 0e "
    "0f;QZT410HoNO35-TB-P;2.c;1.3;2024.09.03.00;2023-07-24;pass;pass;pass;pass;2024-05-01;0041234;007;1\n";

TEST_F(CredentialsCsv, ExportAppendsTheUpdatedRowUnderTheHeader) {
    ASSERT_TRUE(common::create_credentials_csv(DeviceKind::Valve, kCustomer, fixed_date(kToday)));
    const auto exported = common::export_record(tag(KNOWN_DEVICES[0].tag_uid), common::credential_table(),
                                                kTarget, fixed_date(kToday));
    ASSERT_TRUE(exported) << exported.error().message;
    EXPECT_EQ(read_file(kTodayFile), std::string(common::VALVE_HEADER) + kFirstRow);
}

TEST_F(CredentialsCsv, ExportCarriesTheAdapterSuffixAndKeepsTheDeliveryNumbers) {
    ASSERT_TRUE(common::create_credentials_csv(DeviceKind::Valve, kCustomer, fixed_date(kToday)));
    // Each device's row carries its own adapter suffix on the target article and its own delivery
    // numbers; only the release date becomes the export's day.
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(common::export_record(tag(KNOWN_DEVICES[i].tag_uid), common::credential_table(), kTarget,
                                          fixed_date(kToday)));
    }
    const std::string expected = std::string(common::VALVE_HEADER) + kFirstRow +
                                 "04:A1:7C:2B:5D:80:02;4b-4f-52-00-00-00-00-02;4b-4f-52-56-4a-45-00-03;10 11 "
                                 "12 13 14 15 16 17 18 19 1a 1b 1c 1d "
                                 "1e "
                                 "1f;QZT410HoNO35-TB-P-KD2M;2.c;1.3;2024.09.03.00;2023-12-17;pass;pass;pass;"
                                 "pass;2024-05-01;1200345;012;25\n"
                                 "04:A1:7C:2B:5D:80:03;4b-4f-52-00-00-00-00-03;4b-4f-52-56-4a-45-00-03;20 21 "
                                 "22 23 24 25 26 27 28 29 2a 2b 2c 2d "
                                 "2e "
                                 "2f;QZT410HoNO35-TB-P-KD1N;2.c;1.3;2024.09.03.00;2023-01-28;pass;pass;pass;"
                                 "pass;2024-05-01;0000042;130;250\n";
    EXPECT_EQ(read_file(kTodayFile), expected);
}

TEST_F(CredentialsCsv, EveryTableLineExportsOneRowOfSeventeenColumnsEndedByOneLf) {
    ASSERT_TRUE(common::create_credentials_csv(DeviceKind::Valve, kCustomer, fixed_date(kToday)));
    // Each table line is parsed to get its tag and exported by it; rows counts the lines.
    std::string_view table = common::credential_table();
    std::size_t rows = 0;
    for (std::size_t begin = 0; begin < table.size(); begin = table.find('\n', begin) + 1, ++rows) {
        const auto head =
            common::parse_record(DeviceKind::Valve, table.substr(begin, table.find('\n', begin) - begin));
        ASSERT_TRUE(head);
        ASSERT_TRUE(common::export_record(head->device.tag_uid, table, kTarget, fixed_date(kToday)));
    }
    const std::string text = read_file(kTodayFile);
    // The file holds no CR at all: each row ends with a lone LF.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    ASSERT_TRUE(text.ends_with('\n'));
    std::istringstream lines(text.substr(common::VALVE_HEADER.size()));
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        ASSERT_FALSE(line.empty()) << count;
        EXPECT_EQ(columns_of(line), 17u) << line;
    }
    // One line per export shows no row was split or joined to another; the pinned count also
    // catches a table that lost or gained lines.
    EXPECT_EQ(count, rows);
    EXPECT_EQ(rows, 604u);
}

TEST_F(CredentialsCsv, ExportAfterMidnightFailsWithFileNotFoundAndCreatesNothing) {
    std::string date = kToday;
    // The clock is shared by reference, so setting date to kTomorrow moves the next export's file
    // name.
    const common::DateSource clock = [&date] { return date; };
    ASSERT_TRUE(common::create_credentials_csv(DeviceKind::Valve, kCustomer, clock));
    ASSERT_TRUE(
        common::export_record(tag(KNOWN_DEVICES[0].tag_uid), common::credential_table(), kTarget, clock));
    date = kTomorrow;
    const auto exported =
        common::export_record(tag(KNOWN_DEVICES[1].tag_uid), common::credential_table(), kTarget, clock);
    ASSERT_FALSE(exported);
    // open_existing does not create tomorrow's file, so the export fails with the system's
    // missing-file code, and today's file keeps its one row.
    EXPECT_EQ(exported.error(), base::os_error(kNoSuchFile));
    EXPECT_EQ(files(), std::vector<fs::path>{kTodayFile});
    EXPECT_EQ(read_file(kTodayFile), std::string(common::VALVE_HEADER) + kFirstRow);
}

TEST_F(CredentialsCsv, MissingFileIsReportedBeforeAnUnknownTag) {
    // Neither the file nor the tag exists; the file's error comes back and nothing is made.
    const auto exported = common::export_record(tag(common_tests::UNKNOWN_TAG_UID),
                                                common::credential_table(), kTarget, fixed_date(kToday));
    ASSERT_FALSE(exported);
    EXPECT_EQ(exported.error(), base::os_error(kNoSuchFile));
    EXPECT_TRUE(files().empty());
}

const std::string kKnownLine(KNOWN_DEVICES[0].line);

// Replaces the column at index in the known line and joins the columns again with ';'. index must
// be below the line's column count, as at throws otherwise.
std::string with_column(std::size_t index, std::string_view text) {
    std::vector<std::string> columns;
    for (const std::string_view column : common::split_columns(kKnownLine)) columns.emplace_back(column);
    columns.at(index) = std::string(text);
    std::string out;
    for (std::size_t i = 0; i < columns.size(); ++i) out += (i == 0 ? "" : ";") + columns[i];
    return out;
}

// name becomes the test's name through the lambda given to INSTANTIATE_TEST_SUITE_P.
struct FailedExport {
    std::string name;
    std::string table;
    std::string target;
    base::Error error;

    friend void PrintTo(const FailedExport& c, std::ostream* os) { *os << c.name; }
};

class ExportFailure : public CredentialsCsv, public testing::WithParamInterface<FailedExport> {};

TEST_P(ExportFailure, LeavesTheFileByteForByteAsItWas) {
    // An earlier row in the file makes any cut or stray byte show in the comparison.
    const std::string before = std::string(common::VALVE_HEADER) + "an earlier row\n";
    write_file(kTodayFile, before);
    const auto exported = common::export_record(tag(KNOWN_DEVICES[0].tag_uid), GetParam().table,
                                                target(GetParam().target), fixed_date(kToday));
    ASSERT_FALSE(exported);
    EXPECT_EQ(exported.error(), GetParam().error);
    EXPECT_EQ(read_file(kTodayFile), before);
    EXPECT_EQ(files(), std::vector<fs::path>{kTodayFile});
}

// Errors follow export_record's order: tag lookup, then the target's release, then the target's
// kind and the line's parse, then the update. Each pair below puts a fault at two steps.
INSTANTIATE_TEST_SUITE_P(
    Steps, ExportFailure,
    testing::Values(FailedExport{"TagNotInTable",
                                 std::string(KNOWN_DEVICES[1].line) + "\n",
                                 "QZT410HoNO35-TB-P-2.c",
                                 {ErrorKind::NotFound, "Cannot find 04:A1:7C:2B:5D:80:01"}},
                    FailedExport{"TargetWithoutRelease",
                                 kKnownLine,
                                 "QZT410HoNO35-TB-P-2.b",
                                 {ErrorKind::Unsupported, "QZT410HoNO35-TB-P does not support 2.b"}},
                    FailedExport{"TargetKindKx",
                                 kKnownLine,
                                 "QZT-KX-PoNO-TB-1.0",
                                 {ErrorKind::Unsupported, "QZT-KX is not supported"}},
                    FailedExport{"LineDoesNotParse",
                                 with_column(17, "x"),
                                 "QZT410HoNO35-TB-P-2.c",
                                 {ErrorKind::InvalidInput, "Cannot parse x as a Box"}},
                    FailedExport{"AdapterSuffixDoesNotFitTheTarget",
                                 with_column(4, "QZT410HaNO35-TB-P-KD1N"),
                                 "QZTJRX1iNO-44-1.2",
                                 {ErrorKind::InvalidInput, "QZTJRX1iNO-44-KD1N is not a recognised article"}},
                    // With several faults at once, the earliest step's error is the one reported.
                    FailedExport{"MissingTagBeatsTargetWithoutRelease",
                                 std::string(KNOWN_DEVICES[1].line) + "\n",
                                 "QZT410HoNO35-TB-P-2.b",
                                 {ErrorKind::NotFound, "Cannot find 04:A1:7C:2B:5D:80:01"}},
                    FailedExport{"TargetWithoutReleaseBeatsBadLine",
                                 with_column(17, "x"),
                                 "QZT410HoNO35-TB-P-2.b",
                                 {ErrorKind::Unsupported, "QZT410HoNO35-TB-P does not support 2.b"}},
                    FailedExport{"KxTargetBeatsBadLine",
                                 with_column(17, "x"),
                                 "QZT-KX-PoNO-TB-1.0",
                                 {ErrorKind::Unsupported, "QZT-KX is not supported"}},
                    FailedExport{"BadLineBeatsAdapterSuffix",
                                 with_column(17, "x").replace(kKnownLine.find("QZT410HoNO35-TB-P"), 17,
                                                              "QZT410HaNO35-TB-P-KD1N"),
                                 "QZTJRX1iNO-44-1.2",
                                 {ErrorKind::InvalidInput, "Cannot parse x as a Box"}}),
    [](const testing::TestParamInfo<FailedExport>& info) { return info.param.name; });

TEST_F(CredentialsCsv, LineWithoutDeliveryDataExportsNothingAndSucceeds) {
    // Cutting before the first delivery column leaves 15 columns. The loop's second line also cuts
    // off the statuses. Both parse without delivery data and so give no row.
    const std::string head_and_tests = kKnownLine.substr(0, kKnownLine.find(";2024-03-09"));
    ASSERT_EQ(columns_of(head_and_tests), 15u);
    ASSERT_TRUE(common::create_credentials_csv(DeviceKind::Valve, kCustomer, fixed_date(kToday)));
    for (const std::string& line : {head_and_tests, head_and_tests.substr(0, head_and_tests.find(";pass"))}) {
        EXPECT_TRUE(common::export_record(tag(KNOWN_DEVICES[0].tag_uid), line, kTarget, fixed_date(kToday)))
            << line;
    }
    // Only the header is there: neither line added a byte.
    EXPECT_EQ(read_file(kTodayFile), common::VALVE_HEADER);
}

// The build tries every table line through these steps, so they must be the export's, file aside.
TEST_F(CredentialsCsv, ExportRowIsTheExportsRowOrNoneOrItsErrorAndTouchesNoFile) {
    // export_row gets the release directly, with no table lookup and no file; its row is kFirstRow
    // without the LF that export_record adds.
    const auto row = common::export_row(kKnownLine, kTarget, "2024.09.03.00", fixed_date(kToday));
    ASSERT_TRUE(row) << row.error().message;
    EXPECT_EQ(*row, kFirstRow.substr(0, kFirstRow.size() - 1));

    const std::string head_and_tests = kKnownLine.substr(0, kKnownLine.find(";2024-03-09"));
    const auto none = common::export_row(head_and_tests, kTarget, "2024.09.03.00", fixed_date(kToday));
    ASSERT_TRUE(none) << none.error().message;
    EXPECT_EQ(*none, std::nullopt);

    // A JRX target cannot take the line's KD1N suffix, so apply_update's error comes back.
    const auto refused = common::export_row(with_column(4, "QZT410HaNO35-TB-P-KD1N"),
                                            target("QZTJRX1iNO-44-1.2"), "2024.01.29.00", fixed_date(kToday));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              (base::Error{ErrorKind::InvalidInput, "QZTJRX1iNO-44-KD1N is not a recognised article"}));
    EXPECT_TRUE(files().empty());
}

TEST_F(CredentialsCsv, TavorInTheCustomerColumnStillGivesTheFullRow) {
    ASSERT_TRUE(common::create_credentials_csv(DeviceKind::Valve, kCustomer, fixed_date(kToday)));
    // The customer column holds the brand's name as plain text. Only the parsed customer kind
    // picks the brand row, so this is a full row.
    ASSERT_TRUE(common::export_record(tag(KNOWN_DEVICES[0].tag_uid), with_column(20, "Tavor"), kTarget,
                                      fixed_date(kToday)));
    EXPECT_EQ(read_file(kTodayFile), std::string(common::VALVE_HEADER) + kFirstRow);
}

TEST_F(CredentialsCsv, RowsFollowTheTargetKindUnderAnEarlierRunsHeader) {
    write_file(kTodayFile, std::string(common::VALVE_HEADER));
    std::string line = with_column(11, "FAIL");
    // Columns 11 to 13 become FAIL, incomplete and x; 14 is the length of the text replaced.
    line = line.replace(line.find("FAIL;pass;pass"), 14, "FAIL;incomplete;x");
    // The file's header is the valve one, but each row takes its target's layout, join EUI and
    // release.
    ASSERT_TRUE(common::export_record(tag(KNOWN_DEVICES[0].tag_uid), line, target("QZTJRX1iNO-44-1.2"),
                                      fixed_date(kToday)));
    ASSERT_TRUE(common::export_record(tag(KNOWN_DEVICES[0].tag_uid), line, target("QZTWQ1iNO-44-1.2"),
                                      fixed_date(kToday)));
    const std::string prefix = "04:A1:7C:2B:5D:80:01;4b-4f-52-00-00-00-00-01;4b-4f-52-56-4a-45-00-";
    const std::string key = ";00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f;";
    const std::string delivery = ";2024-05-01;0041234;007;1\n";
    // to_string writes the statuses as fail, incomplete and unrecognised for x. The JRX row has 4
    // statuses, and the WQ row has room for 3 only.
    EXPECT_EQ(read_file(kTodayFile),
              std::string(common::VALVE_HEADER) +  //
                  prefix + "09" + key +
                  "QZTJRX1iNO-44;1.2;1.3;2024.01.29.00;2023-07-24;pass;fail;incomplete;" + "unrecognised" +
                  delivery +  //
                  prefix + "0b" + key + "QZTWQ1iNO-44;1.2;1.3;2025.01.10.00;2023-07-24;pass;fail;incomplete" +
                  delivery);
}

TEST_F(CredentialsCsv, WqRowsLineUpWithTheWqHeader) {
    ASSERT_TRUE(common::create_credentials_csv(DeviceKind::WQ, kCustomer, fixed_date(kToday)));
    ASSERT_TRUE(common::export_record(tag(KNOWN_DEVICES[0].tag_uid), kKnownLine, target("QZTWQ2iWE-44-1.2"),
                                      fixed_date(kToday)));
    // Header and first row are read back as lines and must have the same column count.
    std::istringstream lines(read_file(kTodayFile));
    std::string header, row;
    std::getline(lines, header);
    std::getline(lines, row);
    EXPECT_EQ(header + "\n", common::WQ_HEADER);
    EXPECT_EQ(columns_of(row), columns_of(header));
}

// The name is taken, so start-up counts the day's file as there; each export then meets the
// system's refusal to open a directory for writing.
TEST_F(CredentialsCsv, DayFileThatIsADirectory_FailsEachExportWithTheSystemsError) {
    // A folder goes by the day's name: exists counts it, so start-up succeeds without making a
    // file.
    fs::create_directory(kTodayFile);
    EXPECT_TRUE(common::create_credentials_csv(DeviceKind::Valve, kCustomer, fixed_date(kToday)));
    const auto exported = common::export_record(tag(KNOWN_DEVICES[0].tag_uid), common::credential_table(),
                                                kTarget, fixed_date(kToday));
    ASSERT_FALSE(exported);
    // Opening a folder to append fails; the folder stays and gets nothing.
    EXPECT_EQ(exported.error(), base::os_error(kIsADirectory));
    EXPECT_TRUE(fs::is_directory(kTodayFile));
    EXPECT_TRUE(fs::is_empty(kTodayFile));
}

#ifdef __linux__
// A limit on the size of the files this process writes, while it is in scope: a write across it is
// cut short there, and the next one fails with EFBIG, as on a disk that fills up. That failed write
// also brings SIGXFSZ, which would end the test program. It is ignored, or, when `on_full` is given,
// it lifts the limit and runs `on_full` once, as the failed write returns: what another program
// does to the file at that moment.
class FileSizeLimit {
  public:
    // The handler is installed and active_ is set before the limit is, so the first write across
    // the limit already finds both.
    explicit FileSizeLimit(std::size_t bytes, std::function<void()> on_full = {})
        : on_full_(std::move(on_full)),
          previous_handler_(std::signal(SIGXFSZ, on_full_ ? &FileSizeLimit::full : SIG_IGN)) {
        active_ = this;
        // before_ keeps the old limit for the destructor and for full().
        getrlimit(RLIMIT_FSIZE, &before_);
        rlimit limited = before_;
        limited.rlim_cur = bytes;
        // applied_ records whether the limit took; tests assert it before relying on it.
        applied_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previous_handler_);
        active_ = nullptr;
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    [[nodiscard]] bool applied() const { return applied_; }
    // Whether `on_full` ran.
    [[nodiscard]] bool reached() const { return !on_full_; }

  private:
    // The signal comes from the failed write of this very thread, on its return, so the test's own
    // code may run here.
    static void full(int) {
        // The limit is lifted before on_full_ runs, so the callback's own writes, like another
        // program's append, are not cut short. exchange empties on_full_ before the call, so it
        // runs once.
        FileSizeLimit* limit = active_;
        if (limit == nullptr || !limit->on_full_) return;
        setrlimit(RLIMIT_FSIZE, &limit->before_);
        std::exchange(limit->on_full_, {})();
    }

    // A signal handler gets no context, so the active limit is found through this pointer; only
    // one FileSizeLimit may be alive at a time.
    static inline FileSizeLimit* active_ = nullptr;
    rlimit before_{};
    std::function<void()> on_full_;
    void (*previous_handler_)(int);
    bool applied_ = false;
};

// Exports the first known device to kTarget on kToday, the row kFirstRow shows.
base::Result<void> export_first_device() {
    return common::export_record(tag(KNOWN_DEVICES[0].tag_uid), common::credential_table(), kTarget,
                                 fixed_date(kToday));
}

// Appends through a handle of its own, as another program would.
void append_as_another_program(const fs::path& path, const std::string& text) {
    // std::ios::app puts each write at the file's end, wherever this process's own handle stands.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

const std::string kTheirLine = "a line of another program\n";

// Whether a listing of the folder would take the file for a day's file.
bool looks_like_a_day_file(const fs::path& name) {
    // Draft names begin with a dot, so they fail the prefix test.
    const std::string text = name.string();
    return text.starts_with("QZT_Device_Credentials_") && text.ends_with(".csv");
}

// How many bytes of the header the limit admits: none, or a part.
class FailedHeaderWrite : public CredentialsCsv, public testing::WithParamInterface<std::size_t> {};

// Another program appends a line to the day's file whenever it finds one; it looks at the moment the
// header fails, and finds none: the header was going to a file that no one takes for the day's.
TEST_P(FailedHeaderWrite, TheDaysNameNeverAppearsNoDraftStaysAndTheNextStartWritesTheHeader) {
    std::vector<fs::path> meanwhile;
    base::Result<void> created;
    {
        // The callback runs when the header write fails. It records the folder and appends as
        // another program would, but only if the day's file is there.
        const FileSizeLimit limit(GetParam(), [&meanwhile] {
            meanwhile = files();
            if (fs::exists(kTodayFile)) append_as_another_program(kTodayFile, kTheirLine);
        });
        ASSERT_TRUE(limit.applied());
        // With 0 bytes admitted the first write places nothing; with 1 or 100, part of the header
        // reaches the draft before the rest fails.
        created = common::create_credentials_csv(DeviceKind::Valve, kCustomer, fixed_date(kToday));
        ASSERT_TRUE(limit.reached());
    }
    ASSERT_FALSE(created);
    // The write error comes back as the system's, not wrapped with the file name as creation
    // errors are.
    EXPECT_EQ(created.error(), base::os_error(EFBIG));
    // At that moment the folder held only the draft, under a name no day-file listing matches.
    ASSERT_EQ(meanwhile.size(), 1u);
    EXPECT_FALSE(looks_like_a_day_file(meanwhile[0])) << meanwhile[0];
    // The draft is gone afterwards, so the failed start left nothing.
    EXPECT_TRUE(files().empty());

    // With no day's file left, the next start writes the header and an export follows it.
    ASSERT_TRUE(common::create_credentials_csv(DeviceKind::Valve, kCustomer, fixed_date(kToday)));
    ASSERT_TRUE(export_first_device());
    EXPECT_EQ(files(), std::vector<fs::path>{kTodayFile});
    EXPECT_EQ(read_file(kTodayFile), std::string(common::VALVE_HEADER) + kFirstRow);
}

INSTANTIATE_TEST_SUITE_P(AdmittedBytes, FailedHeaderWrite, testing::Values(0, 1, 100));

TEST_F(CredentialsCsv, EmptyHeaderNeedsNoRoom_TheFileIsMadeEmptyAndStays) {
    {
        // A limit of 0 bytes lets no header through, yet creating the file writes nothing and so
        // succeeds.
        const FileSizeLimit limit(0);
        ASSERT_TRUE(limit.applied());
        ASSERT_TRUE(common::create_credentials_csv(DeviceKind::KX, kCustomer, fixed_date(kToday)));
    }
    EXPECT_EQ(files(), std::vector<fs::path>{kTodayFile});
    EXPECT_EQ(read_file(kTodayFile), "");
}

// How many bytes of the row the limit admits after the header: none, one, a part, all but the LF.
class AppendThatDoesNotFit : public CredentialsCsv, public testing::WithParamInterface<std::size_t> {};

TEST_P(AppendThatDoesNotFit, LeavesTheFileAsItWasAndALaterRowWhole) {
    ASSERT_TRUE(common::create_credentials_csv(DeviceKind::Valve, kCustomer, fixed_date(kToday)));
    const std::string before = read_file(kTodayFile);
    base::Result<void> exported;
    {
        // The limit admits the header plus GetParam bytes of the row. With kFirstRow.size() - 1,
        // all but the LF fits, and that part must be cut off too.
        const FileSizeLimit limit(before.size() + GetParam());
        ASSERT_TRUE(limit.applied());
        exported = common::export_record(tag(KNOWN_DEVICES[0].tag_uid), common::credential_table(), kTarget,
                                         fixed_date(kToday));
    }
    ASSERT_FALSE(exported);
    EXPECT_EQ(exported.error(), base::os_error(EFBIG));
    // The part of the row that reached the file was cut, leaving the header alone.
    EXPECT_EQ(read_file(kTodayFile), before);

    ASSERT_TRUE(common::export_record(tag(KNOWN_DEVICES[0].tag_uid), common::credential_table(), kTarget,
                                      fixed_date(kToday)));
    // With the limit gone, the same row is appended whole right after the header.
    EXPECT_EQ(read_file(kTodayFile), before + kFirstRow);
}

INSTANTIATE_TEST_SUITE_P(AdmittedBytes, AppendThatDoesNotFit,
                         testing::Values(0, 1, 100, kFirstRow.size() - 1));

// A row that failed without placing a byte leaves nothing to cut: a line another program appends at
// that moment stays whole, and the next row follows it.
TEST_F(CredentialsCsv, AppendThatPlacedNothing_KeepsALineAnotherProgramAppendedMeanwhile) {
    ASSERT_TRUE(common::create_credentials_csv(DeviceKind::Valve, kCustomer, fixed_date(kToday)));
    const std::string before = read_file(kTodayFile);
    base::Result<void> exported;
    {
        // The limit leaves no room past the header, so the row's first write places nothing; the
        // callback then appends another program's line.
        const FileSizeLimit limit(before.size(), [] { append_as_another_program(kTodayFile, kTheirLine); });
        ASSERT_TRUE(limit.applied());
        exported = export_first_device();
        ASSERT_TRUE(limit.reached());
    }
    ASSERT_FALSE(exported);
    EXPECT_EQ(exported.error(), base::os_error(EFBIG));
    ASSERT_TRUE(export_first_device());
    // Their line stays whole, and the next row starts after it.
    EXPECT_EQ(read_file(kTodayFile), before + kTheirLine + kFirstRow);
}

// Exit code of the child when it cannot set up its own tmpfs; the tests skip on it.
constexpr int kNoMountRights = 77;

// Runs `scene` with a tmpfs of two pages as the working directory and ends with its exit code. The
// tmpfs lives in a mount namespace of a child process of its own, so it goes when the child ends,
// however the child ends; the scene's findings come back through files in `outside`. Returns the
// child's exit status, kNoMountRights when it could not mount the tmpfs.
int on_a_small_disk(const fs::path& outside, const std::function<int(std::size_t page)>& scene) {
    // The child sets up the disk and runs the scene; the parent only waits for its status.
    const pid_t child = fork();
    if (child == 0) {
        const fs::path disk = outside / "disk";
        fs::create_directory(disk);
        // The tmpfs must not show in the namespace the test runs in.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            _exit(kNoMountRights);
        }
        // Two pages: one for the day's file and one for a filler, so a page boundary decides when
        // a row no longer fits.
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::string options = "size=" + std::to_string(2 * page);
        if (mount("tmpfs", disk.c_str(), "tmpfs", 0, options.c_str()) != 0) _exit(kNoMountRights);
        fs::current_path(disk);
        // _exit skips the child's exit handlers, so the parent's state copied into the child runs
        // no shutdown of its own.
        _exit(scene(page));
    }
    int status = 0;
    // A failed fork or wait gives -1, and a child ended by a signal gives 128 plus its number, so
    // neither reads as success.
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What a full disk did to the day's file, as seen from the process that filled it.
struct FullDisk {
    std::string before;  // the file before the append that did not fit
    std::string after;   // the file after it
    std::string error;   // that append's error
    std::string later;   // the file after one more append, once room was made
};

// One page for the day's file and one for a filler; rows until one does not fit, then the filler goes
// and one more row is appended.
int fill_with_rows(const fs::path& outside, std::size_t page) {
    // Each failing step returns its own code, which the test's status check shows.
    if (!common::create_credentials_csv(DeviceKind::Valve, kCustomer, fixed_date(kToday))) return 1;
    write_file("filler", std::string(page, 'x'));
    if (fs::file_size("filler") != page) return 2;
    std::string before;
    base::Result<void> exported;
    // before is read just before each export, so when the loop stops it holds the file as it was
    // before the row that did not fit. The bound allows one more row than a page holds.
    for (std::size_t rows = 0; exported && rows <= page / kFirstRow.size(); ++rows) {
        before = read_file(kTodayFile);
        exported = export_first_device();
    }
    if (exported) return 3;
    write_file(outside / "before", before);
    write_file(outside / "after", read_file(kTodayFile));
    write_file(outside / "error", exported.error().message);
    // Removing the filler frees its page, so the next row fits.
    fs::remove("filler");
    if (!export_first_device()) return 4;
    write_file(outside / "later", read_file(kTodayFile));
    return 0;
}

TEST_F(CredentialsCsv, AppendToAFullDisk_LeavesTheFileAsItWasAndALaterRowWhole) {
    // The test's own folder, outside the tmpfs, receives the child's findings.
    const fs::path outside = fs::current_path();
    const int status =
        on_a_small_disk(outside, [&](std::size_t page) { return fill_with_rows(outside, page); });
    if (status == kNoMountRights) GTEST_SKIP() << "no rights to mount a tmpfs of its own";
    ASSERT_EQ(status, 0);
    const FullDisk disk{read_file(outside / "before"), read_file(outside / "after"),
                        read_file(outside / "error"), read_file(outside / "later")};

    // Only text crosses from the child, so the error is compared by its message.
    EXPECT_EQ(disk.error, base::os_error(ENOSPC).message);
    // The row that did not fit crossed into the page there was no room for.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    EXPECT_LT(disk.before.size(), page);
    EXPECT_GT(disk.before.size() + kFirstRow.size(), page);
    // The placed part of the row was cut off, so the file is as it was before the failing export.
    EXPECT_EQ(disk.after, disk.before);
    EXPECT_EQ(disk.later, disk.before + kFirstRow);
}

// A filler takes the whole disk, so the day's file is made but its header does not fit; then the
// filler goes and the station starts again and lists a device.
int start_on_a_full_disk(const fs::path& outside, std::size_t page) {
    // The filler takes both pages, so the draft can be made, being empty, but its header finds no
    // room.
    write_file("filler", std::string(2 * page, 'x'));
    if (fs::file_size("filler") != 2 * page) return 1;
    const auto created = common::create_credentials_csv(DeviceKind::Valve, kCustomer, fixed_date(kToday));
    // The start must fail here; success would mean the header did fit.
    if (created) return 2;
    write_file(outside / "error", created.error().message);
    std::string left;
    // Everything but the filler is listed: the draft must be gone and no day's file made.
    for (const auto& entry : fs::directory_iterator(".")) {
        if (entry.path().filename() != "filler") left += entry.path().filename().string() + "\n";
    }
    write_file(outside / "left", left);
    fs::remove("filler");
    // With the filler gone, the next start writes the header.
    if (!common::create_credentials_csv(DeviceKind::Valve, kCustomer, fixed_date(kToday))) return 3;
    if (!export_first_device()) return 4;
    write_file(outside / "later", read_file(kTodayFile));
    return 0;
}

TEST_F(CredentialsCsv, HeaderOnAFullDisk_LeavesNoFileNorDraftAndTheNextStartWritesTheHeader) {
    const fs::path outside = fs::current_path();
    const int status =
        on_a_small_disk(outside, [&](std::size_t page) { return start_on_a_full_disk(outside, page); });
    if (status == kNoMountRights) GTEST_SKIP() << "no rights to mount a tmpfs of its own";
    ASSERT_EQ(status, 0);
    EXPECT_EQ(read_file(outside / "error"), base::os_error(ENOSPC).message);
    EXPECT_EQ(read_file(outside / "left"), "");
    EXPECT_EQ(read_file(outside / "later"), std::string(common::VALVE_HEADER) + kFirstRow);
}

TEST_F(CredentialsCsv, FailedAppendPassesTheSystemsErrorOn) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // The day's name is a link to /dev/full. exists sees the link and open follows it. Every write
    // there fails with ENOSPC, which the export returns as it is.
    fs::create_symlink("/dev/full", kTodayFile);
    const auto exported = common::export_record(tag(KNOWN_DEVICES[0].tag_uid), common::credential_table(),
                                                kTarget, fixed_date(kToday));
    ASSERT_FALSE(exported);
    EXPECT_EQ(exported.error(), base::os_error(ENOSPC));
}
#endif

// The line must parse: the result is used without a check.
common::ValveRecord parsed(const std::string& line) { return *common::parse_valve_record(line); }

TEST(CustomerCsvRow, TavorGetsTheBrandRowWithOrWithoutTests) {
    common::ValveRecord record = parsed(kKnownLine);
    // Only the customer changes. The record is not updated, so the join EUI and revision are the
    // line's own.
    record.delivery->customer = kTavor;
    const std::string brand =
        "04:A1:7C:2B:5D:80:01;4b-4f-52-00-00-00-00-01;4b-4f-52-56-4f-4c-44-01;00 01 02 03 04 05 06 07 08 09 "
        "0a 0b 0c 0d "
        "0e 0f;Caldrinex;QZT410HoNO35-TB-P;REV1.4";
    EXPECT_EQ(common::customer_csv_row(record, *record.delivery), brand);
    // Without tests the brand row is unchanged, as it never uses them.
    record.tests.reset();
    EXPECT_EQ(common::customer_csv_row(record, *record.delivery), brand);
    EXPECT_EQ(columns_of(brand), columns_of(common::BRAND_HEADER));
}

TEST(CustomerCsvRow, DeliveryWithoutTestsFailsWithTheRecordsText) {
    common::ValveRecord record = parsed(kKnownLine);
    // A non-brand customer needs the tests. The message holds the record's text, which here is the
    // line up to its first status.
    record.tests.reset();
    const auto row = common::customer_csv_row(record, *record.delivery);
    ASSERT_FALSE(row);
    EXPECT_EQ(row.error(),
              (base::Error{ErrorKind::NotFound, "Unexpected input for a customer CSV:\n" +
                                                    kKnownLine.substr(0, kKnownLine.find(";pass"))}));
}

TEST(CustomerCsvRow, ValveAndJrxRowsHaveTheirHeadersColumns) {
    const common::ValveRecord valve = parsed(kKnownLine);
    // The same line parses as a JRX record too, and both rows match their headers' column counts.
    const common::JrxRecord jrx = *common::parse_jrx_record(kKnownLine);
    EXPECT_EQ(columns_of(*common::customer_csv_row(valve, *valve.delivery)),
              columns_of(common::VALVE_HEADER));
    EXPECT_EQ(columns_of(*common::customer_csv_row(jrx, *jrx.delivery)), columns_of(common::JRX_HEADER));
}

TEST(ApplyUpdate, TargetWithoutJoinEuiFails) {
    // The second line's adapter suffix has no twin of the target article either; the join EUI is
    // looked at first.
    for (const std::string& line : {kKnownLine, with_column(4, "QZT410HaNO35-TB-P-KD1N")}) {
        common::ValveRecord record = parsed(line);
        // That target article has no join EUI, so the update stops there with the same error for
        // both lines.
        const auto updated = common::apply_update(record, target("QZT410HoNO35-TB-2.c"), "2024.09.03.00");
        ASSERT_FALSE(updated) << line;
        EXPECT_EQ(updated.error(), (base::Error{ErrorKind::InvalidInput, "Unsupported Revision"})) << line;
    }
}

TEST(ApplyUpdate, SetsJoinEuiArticleRevisionAndReleaseOnly) {
    common::ValveRecord record = parsed(with_column(4, "QZT410HaNO35-TB-R-KD2M"));
    const common::ValveRecord before = record;
    // The target replaces the article but keeps the line's KD2M suffix.
    ASSERT_TRUE(common::apply_update(record, kTarget, "2024.09.03.00"));
    EXPECT_EQ(common::to_string(record.head.article), "QZT410HoNO35-TB-P-KD2M");
    EXPECT_EQ(record.head.revision.to_string(), "2.c");
    EXPECT_EQ(record.head.firmware_version, "2024.09.03.00");
    EXPECT_EQ(record.head.device.join_eui.to_string(), "4b-4f-52-56-4a-45-00-03");
    // Putting back the four fields the update sets must give the record as it was before, so
    // nothing else changed.
    record.head.article = before.head.article;
    record.head.revision = before.head.revision;
    record.head.firmware_version = before.head.firmware_version;
    record.head.device.join_eui = before.head.device.join_eui;
    EXPECT_EQ(static_cast<const common::CredentialRecord&>(record), before);
}

}  // namespace
