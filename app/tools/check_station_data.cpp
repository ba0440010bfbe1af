// Checks the data a station program is built from before it is built in, with the lookups, parsers and
// export steps the program itself runs, so that a table line the station would misread or not list,
// an image the work file cannot be made from or a CA the mail cannot trust stops the build instead of
// a device update at the customer's.
//
// Usage: check_station_data [--startup-may-stop] [--manual-eui] [--ca-file PEM]
//                           TARGET CUSTOMER TABLE IMAGE STAMP
// Every fault is printed as "FILE:LINE: message" (or "NAME: message"), every remark that does not stop
// the build as "FILE:LINE: warning: message"; STAMP is written only when there is no fault.
// --startup-may-stop lets a target through that start-up refuses, for the program that proves
// start-up's own stop; the table is still read under its kind when the target parses. --manual-eui:
// the program looks devices up by their typed device EUI as well. --ca-file: the PEM the report mail
// trusts.

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "app/firmware_file.hpp"
#include "base/error.hpp"
#include "common/article.hpp"
#include "common/credentials_csv.hpp"
#include "common/local_date.hpp"
#include "common/lookup.hpp"
#include "common/record.hpp"
#include "common/release.hpp"
#include "common/utils.hpp"
#include "rfid/tag_uid.hpp"

namespace {

// The whole file, or why it cannot be read, in words a maker can act on (a folder given where a file
// belongs reads as a failed read deep inside the stream otherwise).
base::Result<std::string> read_file(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return base::fail(base::ErrorKind::IsADirectory, "it is a folder, not a file");
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::unexpected(base::last_os_error());
    std::string text;
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    const base::Error error = base::last_os_error();
    std::fclose(file);
    if (failed) return std::unexpected(error);
    return text;
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class Faults {
  public:
    void add(std::string_view where, std::string_view message) {
        std::cerr << where << ": " << message << '\n';
        ++count_;
    }
    static void warn(std::string_view where, std::string_view message) {
        std::cerr << where << ": warning: " << message << '\n';
    }
    [[nodiscard]] bool any() const { return count_ > 0; }

  private:
    int count_ = 0;
};

struct Options {
    bool startup_may_stop = false;
    bool manual_eui = false;
    std::optional<std::string> ca_file;
};

// What the table is checked against: the target's kind always, its release when it has one.
struct Target {
    common::ArticleRevision article_revision;
    std::optional<std::string_view> release;
};

// Start-up stops on a target that does not parse or has no firmware release; the customer is a label
// line and a line of the mail, so it must be one line of text.
std::optional<Target> check_target_and_customer(std::string_view target, std::string_view customer,
                                                bool startup_may_stop, Faults& faults) {
    if (customer.empty()) faults.add("STATION_CUSTOMER", "the customer is empty");
    for (const char c : customer) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            faults.add("STATION_CUSTOMER", "the customer holds a control character or line break");
            break;
        }
    }
    const auto parsed = common::parse_article_revision(target);
    if (!parsed) {
        if (!startup_may_stop) faults.add("STATION_TARGET", parsed.error().message);
        return std::nullopt;
    }
    const auto release = common::firmware_release_for(*parsed);
    if (!release) {
        if (!startup_may_stop) faults.add("STATION_TARGET", release.error().message);
        return Target{*parsed, std::nullopt};
    }
    return Target{*parsed, *release};
}

// Each line as the lookup cuts the table.
std::vector<std::string_view> table_lines(std::string_view table) {
    std::vector<std::string_view> lines;
    for (std::size_t begin = 0; begin < table.size();) {
        const auto line = common::table_line_at(table, begin);
        lines.push_back(line.text);
        begin = line.next;
    }
    return lines;
}

constexpr std::string_view COLUMN_NAMES[] = {"tag UID",
                                             "device EUI",
                                             "join EUI",
                                             "application key",
                                             "article",
                                             "revision",
                                             "hardware version",
                                             "firmware version",
                                             "production date",
                                             "operator code",
                                             "first test status",
                                             "second test status",
                                             "third test status",
                                             "fourth test status",
                                             "test operator code",
                                             "release date",
                                             "delivery note number",
                                             "box number",
                                             "order size",
                                             "delivery operator code",
                                             "customer"};

// Columns are counted from 0 in the code and from 1 in the messages, as a maker reads the table.
std::string column_label(std::size_t column) {
    std::string label = "column " + std::to_string(column + 1);
    if (column < std::size(COLUMN_NAMES)) label += " (" + std::string(COLUMN_NAMES[column]) + ")";
    return label;
}

// A key's column by its name, others by their number.
std::string column_name(std::size_t column) {
    if (column < 4) return "its " + std::string(COLUMN_NAMES[column]);
    return "its column " + std::to_string(column + 1);
}

std::size_t column_at(std::string_view line, std::size_t offset) {
    return static_cast<std::size_t>(
        std::count(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(offset), ';'));
}

// Every parser takes a blank next to a ";" as part of the column, and the column's text alone hardly
// shows it. Empty for a column without one.
std::string blank_around(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const bool front = !text.empty() && blank(text.front());
    const bool back = !text.empty() && blank(text.back());
    if (!front && !back) return {};
    return std::string(front && back ? "starts and ends"
                       : front       ? "starts"
                                     : "ends") +
           " with a blank, and no blank may stand around a \";\"";
}

// Every place in a line where a key's text form stands, the texts the lookup matches: a window that the
// key's own parser reads and its own formatter writes back unchanged.
template <class Key>
std::vector<std::size_t> key_texts_in(std::string_view line, char separator) {
    constexpr std::size_t WIDTH = 3 * std::tuple_size_v<decltype(Key::bytes)> - 1;
    std::vector<std::size_t> found;
    for (std::size_t at = 0; at + WIDTH <= line.size(); ++at) {
        // Only a window with the separator after its first pair can be one; this spares the parser
        // almost every position.
        if (line[at + 2] != separator) continue;
        const std::string_view window = line.substr(at, WIDTH);
        const auto key = Key::from_str(window);
        if (key && key->to_string() == window) found.push_back(at);
    }
    return found;
}

constexpr std::size_t TAG_TEXT_WIDTH = 3 * std::tuple_size_v<decltype(rfid::TagUid::bytes)> - 1;

// The line each key text is found in: the lookup tries the lines in order and answers with the first
// that holds the text anywhere, so the first line holding it is the answer. Built in one pass over the
// table, it lets the check ask for every line without scanning the table again each time.
class KeyIndex {
  public:
    void add(std::string_view text, std::size_t line) { first_.try_emplace(text, line); }
    [[nodiscard]] std::optional<std::size_t> first_line(std::string_view text) const {
        const auto it = first_.find(text);
        if (it == first_.end()) return std::nullopt;
        return it->second;
    }

  private:
    std::unordered_map<std::string_view, std::size_t> first_;
};

class TableCheck {
  public:
    TableCheck(const std::string& path, std::string_view table, const Target& target, bool manual_eui,
               Faults& faults)
        : path_(path),
          table_(table),
          lines_(table_lines(table)),
          target_(target),
          manual_eui_(manual_eui),
          faults_(faults) {}

    void run() {
        if (lines_.empty()) faults_.add(path_, "the credential table holds no device");
        const bool bom = table_.starts_with("\xEF\xBB\xBF");
        if (bom) {
            faults_.add(path_ + ":1",
                        "the file starts with a byte-order mark (bytes EF BB BF), which the "
                        "lookup reads as part of the first tag UID; save the table without one");
        }
        index_key_texts();
        for (std::size_t i = bom ? 1 : 0; i < lines_.size(); ++i) check_line(i);
    }

  private:
    [[nodiscard]] std::string where(std::size_t index) const {
        return path_ + ":" + std::to_string(index + 1);
    }

    void index_key_texts() {
        tag_texts_.reserve(lines_.size());
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            tag_texts_.push_back(key_texts_in<rfid::TagUid>(lines_[i], ':'));
            for (const std::size_t at : tag_texts_.back()) tags_.add(lines_[i].substr(at, TAG_TEXT_WIDTH), i);
            if (!manual_eui_) continue;
            constexpr std::size_t EUI_TEXT_WIDTH = 3 * std::tuple_size_v<decltype(common::Eui::bytes)> - 1;
            for (const std::size_t at : key_texts_in<common::Eui>(lines_[i], '-'))
                euis_.add(lines_[i].substr(at, EUI_TEXT_WIDTH), i);
        }
    }

    void check_line(std::size_t i) {
        const std::string_view line = lines_[i];
        if (line.empty()) {
            faults_.add(where(i), "line " + std::to_string(i + 1) +
                                      " is empty: the table holds no empty line, not even at its end");
            return;
        }
        check_line_end(i);
        const common::DeviceKind kind = common::device_kind(target_.article_revision.article);
        const auto head = common::parse_record(kind, line);
        if (!head) {
            faults_.add(where(i), parse_fault(line, head.error()));
            return;
        }
        const common::DeviceRecord& device = head->device;
        check_one_tag_text(i, common::split_columns(line).front().size());
        // An empty table gives the lookup's own message for a key that no line holds.
        check_found_as_itself(i, {"tag UID", 0, device.tag_uid.to_string()}, tags_,
                              common::find_row_by_tag(device.tag_uid, {}));
        // A typed device EUI is parsed and looked up by its text form, as a read tag UID is.
        if (manual_eui_) {
            check_found_as_itself(i, {"device EUI", 1, device.dev_eui.to_string()}, euis_,
                                  common::find_row_by_eui(device.dev_eui, {}));
        }
        if (target_.release) check_export(i);
    }

    // The lookup ends a line only at an LF, taking a CR right before it along: any other CR leaves the
    // text after it in this line, and with CR-only line ends the whole table is one line, found for
    // every tag.
    void check_line_end(std::size_t i) {
        const std::string_view line = lines_[i];
        const std::size_t cr = line.find('\r');
        if (cr == std::string_view::npos) return;
        std::string what;
        if (cr + 1 < line.size()) {
            what = "holds a CR without an LF after it, in " + column_label(column_at(line, cr)) +
                   ": the lookup ends lines only at an LF, so CR-only line ends (classic Mac) make the "
                   "lines after it part of this one";
        } else if (i + 1 == lines_.size() && !table_.ends_with('\n')) {
            what =
                "ends in a CR without an LF (a classic Mac line end), which the lookup keeps as part of "
                "the line";
        } else {
            what = "ends in CR CR LF, whose first CR the lookup keeps as part of the line";
        }
        faults_.add(where(i), "the line " + what + "; save the table with LF or CR LF line ends");
    }

    // The station parses a line with its block parsers in column order, and the first that fails ends
    // it; run again here, they stop at the same column, which the station's message does not always name.
    // A block parser that fails on a column's text has taken that column; a missing one is not taken.
    [[nodiscard]] static std::string parse_fault(std::string_view line, const base::Error& error) {
        if (error.kind == base::ErrorKind::Unsupported) return error.message;
        const auto fields = common::split_columns(line);
        std::size_t position = 0;
        std::optional<base::Error> failed;
        if (auto head = common::parse_record_head(fields, position); !head) {
            failed = head.error();
        } else if (position < fields.size()) {
            if (auto tests = common::parse_test_results(fields, position); !tests) {
                failed = tests.error();
            } else if (position < fields.size()) {
                if (auto delivery = common::parse_delivery_info(fields, position); !delivery)
                    failed = delivery.error();
            }
        }
        if (!failed || *failed != error) return error.message;
        if (error.kind == base::ErrorKind::NotFound) {
            return "the line has " + std::to_string(fields.size()) + " columns, so " +
                   column_label(position) +
                   " is missing (a line has 10, 15 or at least 21 columns): " + error.message;
        }
        const std::string blank = blank_around(fields[position - 1]);
        return error.message + ", in " + column_label(position - 1) +
               (blank.empty() ? "" : ", which " + blank);
    }

    // One line is one device: a tag whose text stands anywhere in a line finds that line, so a tag UID
    // text outside the line's own tag UID column is another device's, read as this one's (two tables
    // joined where the first lacked its last LF, for instance).
    void check_one_tag_text(std::size_t i, std::size_t own_column_width) {
        const std::string_view line = lines_[i];
        std::vector<std::size_t> others;
        for (const std::size_t at : tag_texts_[i]) {
            if (at >= own_column_width) others.push_back(at);
        }
        if (others.empty()) return;
        std::string message = "the line holds the tag UID text " +
                              std::string(line.substr(others.front(), TAG_TEXT_WIDTH)) + " in " +
                              column_label(column_at(line, others.front()));
        if (others.size() > 1) message += " (and " + std::to_string(others.size() - 1) + " more after it)";
        faults_.add(where(i), message +
                                  ": a line holds one device, and the lookup answers a tag with the first "
                                  "line that holds its text anywhere");
    }

    struct Key {
        std::string_view name;
        std::size_t column;  // counted from 0; the messages count from 1, as a maker reads the table
        std::string text;
    };

    // The lookup answers with the first line that holds the key's text form anywhere, so a key written
    // in another form is found nowhere, and an earlier line that holds it answers for this device.
    // `not_found` is what the lookup gives for a key no line holds.
    void check_found_as_itself(std::size_t i, const Key& key, const KeyIndex& index,
                               const base::Result<std::string>& not_found) {
        const auto found = index.first_line(key.text);
        if (found == i) return;
        if (!found) {
            faults_.add(where(i), "looking up its " + std::string(key.name) + " finds no line (" +
                                      (not_found ? std::string() : not_found.error().message) + "): column " +
                                      std::to_string(key.column + 1) + " must hold it in that form");
            return;
        }
        faults_.add(where(i), "looking up its " + std::string(key.name) + " " + key.text + " finds line " +
                                  std::to_string(*found + 1) + " instead, which holds it as " +
                                  holding_column(lines_[*found], key.text));
    }

    static std::string holding_column(std::string_view line, std::string_view key) {
        const auto columns = common::split_columns(line);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (columns[c].find(key) != std::string_view::npos) return column_name(c);
        }
        return "part of a column";
    }

    // The export's own steps without its file: a line the station would flash and then fail to list
    // stops the build here.
    void check_export(std::size_t i) {
        const auto row =
            common::export_row(lines_[i], target_.article_revision, *target_.release, common::local_date);
        if (!row) {
            faults_.add(where(i), "the CSV export refuses it: " + row.error().message);
            return;
        }
        if (*row) {
            warn_unrecognised_statuses(i, **row);
            return;
        }
        const std::size_t columns = common::split_columns(lines_[i]).size();
        Faults::warn(where(i), "the line has " + std::to_string(columns) +
                                   " columns and no delivery data: its device is updated and mailed but "
                                   "gets no row in the day's CSV file");
    }

    // A status the export does not know reaches the customer's CSV file as "unrecognised", whatever the
    // line said ("OK", "passed", "1"). The row is read as written: the line's columns up to the
    // production date, one cell per test the kind's header names, then the four delivery cells.
    void warn_unrecognised_statuses(std::size_t i, std::string_view row) {
        constexpr std::size_t FIRST_STATUS_CELL = 9;
        constexpr std::size_t FIRST_STATUS_COLUMN = 10;
        constexpr std::size_t DELIVERY_CELLS = 4;
        const auto cells = common::split_columns(row);
        const auto columns = common::split_columns(lines_[i]);
        const std::string_view unrecognised = common::to_string(common::TestStatus::Unrecognised);
        for (std::size_t k = 0; FIRST_STATUS_CELL + k + DELIVERY_CELLS < cells.size(); ++k) {
            const std::string_view cell = cells[FIRST_STATUS_CELL + k];
            const std::string_view given = columns.at(FIRST_STATUS_COLUMN + k);
            if (cell != unrecognised || given == unrecognised) continue;
            const std::string blank = blank_around(given);
            Faults::warn(where(i), column_label(FIRST_STATUS_COLUMN + k) + " holds \"" + std::string(given) +
                                       "\", which the CSV file lists as \"" + std::string(cell) +
                                       "\": a test status is pass, fail or incomplete" +
                                       (blank.empty() ? "" : "; the column " + blank));
        }
    }

    std::string path_;
    std::string_view table_;
    std::vector<std::string_view> lines_;
    const Target& target_;
    bool manual_eui_;
    Faults& faults_;
    KeyIndex tags_;
    KeyIndex euis_;
    std::vector<std::vector<std::size_t>> tag_texts_;  // where each line holds a tag UID text
};

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A first line of at least `digits` hex digits after `prefix`, as every record of a hex text format is.
bool starts_with_hex_record(std::string_view image, std::string_view prefix, std::size_t digits) {
    if (!image.starts_with(prefix)) return false;
    const std::string_view rest = image.substr(prefix.size());
    const std::size_t end = std::min(rest.find_first_of("\r\n"), rest.size());
    return end >= digits &&
           std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(end), is_hex_digit);
}

// The tool writes the work file to the flash as it stands, from the flash's start address: a file of
// a container or text format would be written with its headers and all, and the device would not start.
std::optional<std::string_view> file_format_of(std::string_view image) {
    if (image.starts_with("\177ELF")) return "an ELF file";
    if (image.starts_with("DfuSe")) return "a DfuSe file (.dfu)";
    // ":" with byte count, address, type and checksum; "S", the type digit, then count, address, checksum.
    if (starts_with_hex_record(image, ":", 10)) return "an Intel HEX file";
    for (char type = '0'; type <= '9'; ++type) {
        if (starts_with_hex_record(image, std::string{'S', type}, 8)) return "an S-record file";
    }
    return std::nullopt;
}

// The work file is the image as raw bytes with the placeholder key replaced exactly once.
void check_image(const std::string& path, std::string_view image, Faults& faults) {
    if (image.empty()) {
        faults.add(path, "the firmware image is empty");
        return;
    }
    if (const auto format = file_format_of(image)) {
        faults.add(path, "the firmware image is " + std::string(*format) +
                             ", but the tool writes it to the flash byte for byte: give the raw binary "
                             "instead (for example made with objcopy -O binary)");
        return;
    }
    const auto needle = std::span<const std::uint8_t>(app::PLACEHOLDER_KEY.bytes);
    int count = 0;
    std::size_t start = 0;
    while (const auto at = common::find_bytes(bytes_of(image), needle, start)) {
        ++count;
        start = *at + 1;
    }
    if (count != app::EXPECTED_REPLACEMENT_COUNT)
        faults.add(path, "the firmware image holds the placeholder key " + std::to_string(count) +
                             " times instead of once");
}

// The mail's TLS library reads the built-in CA with this very call and trusts the certificates it
// yields; a text that yields none fails every send.
void check_ca(const std::string& path, std::string_view pem, Faults& faults) {
    if (pem.size() > static_cast<std::size_t>(INT_MAX)) {
        faults.add(path, "the CA file is too large");
        return;
    }
    ERR_clear_error();
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    STACK_OF(X509_INFO)* infos = bio ? PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr) : nullptr;
    int certificates = 0;
    if (infos) {
        for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
            if (sk_X509_INFO_value(infos, i)->x509) ++certificates;
        }
        sk_X509_INFO_pop_free(infos, X509_INFO_free);
    }
    BIO_free(bio);
    if (certificates > 0) return;
    std::string detail;
    if (const unsigned long code = ERR_peek_last_error(); code != 0) {
        char text[256] = {};
        ERR_error_string_n(code, text, sizeof text);
        detail = " (" + std::string(text) + ")";
    }
    ERR_clear_error();
    faults.add(path, "the CA file holds no PEM certificate" + detail);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Options options;
    while (!args.empty() && args.front().starts_with("--")) {
        const std::string option = args.front();
        args.erase(args.begin());
        if (option == "--startup-may-stop") {
            options.startup_may_stop = true;
        } else if (option == "--manual-eui") {
            options.manual_eui = true;
        } else if (option == "--ca-file" && !args.empty()) {
            options.ca_file = args.front();
            args.erase(args.begin());
        } else {
            args.clear();
        }
    }
    if (args.size() != 5) {
        std::cerr << "usage: check_station_data [--startup-may-stop] [--manual-eui] [--ca-file PEM] TARGET "
                     "CUSTOMER TABLE IMAGE STAMP\n";
        return 2;
    }
    const std::string &target_text = args[0], &customer = args[1], &table_path = args[2],
                      &image_path = args[3];
    Faults faults;
    const auto target = check_target_and_customer(target_text, customer, options.startup_may_stop, faults);
    const auto table = read_file(table_path);
    if (!table)
        faults.add(table_path, "cannot read the credential table: " + table.error().message);
    else if (target)
        TableCheck(table_path, *table, *target, options.manual_eui, faults).run();
    const auto image = read_file(image_path);
    if (!image)
        faults.add(image_path, "cannot read the firmware image: " + image.error().message);
    else
        check_image(image_path, *image, faults);
    if (options.ca_file) {
        const auto pem = read_file(*options.ca_file);
        if (!pem)
            faults.add(*options.ca_file, "cannot read the CA file: " + pem.error().message);
        else
            check_ca(*options.ca_file, *pem, faults);
    }
    if (faults.any()) return 1;
    std::ofstream(args[4]) << "checked\n";
    return 0;
}
