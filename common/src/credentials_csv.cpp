/*
 * Builds the day's credentials CSV. create_credentials_file makes the file once, with a header
 * chosen by customer and device kind, and export_record later appends one row per device. An
 * export opens the day's file, finds the device's line in the table by tag and looks up the
 * target's firmware release. export_row then parses the line by the target's kind, apply_update
 * moves it to the target, and customer_csv_row renders it. The file must exist before any export,
 * since export_record only opens existing files. Each export appends a whole row with its LF, or
 * nothing at all.
 */
#include "common/credentials_csv.hpp"

#include <cstddef>
#include <optional>
#include <utility>

#include "common/lookup.hpp"
#include "common/release.hpp"
#include "csv_file.hpp"

namespace common {

namespace {

// A customer of the brand kind tested here gets BRAND_HEADER for every device kind, KX included.
// Any other customer gets its device kind's header, and KX gets none, which makes an empty file.
std::string_view header_for(DeviceKind kind, const Customer& customer) {
    if (customer.kind == Customer::Kind::Tavor) return BRAND_HEADER;
    switch (kind) {
        case DeviceKind::Valve:
            return VALVE_HEADER;
        case DeviceKind::JRX:
            return JRX_HEADER;
        case DeviceKind::WQ:
            return WQ_HEADER;
        case DeviceKind::KX:
            break;
    }
    return {};
}

// The file is closed even when the append fails. The append's error wins over the close's, so a
// close failure is only reported after a good write.
base::Result<void> append_and_close(csv_file::AppendFile& file, std::string_view text) {
    const auto written = file.append(text);
    const auto closed = file.close();
    if (!written) return written;
    return closed;
}

// Seven fields, matching BRAND_HEADER's seven columns: the four device columns, a fixed maker
// column, the article, and the revision with REV before it.
std::string brand_row(const CredentialRecord& record) {
    const DeviceRecord& device = record.head.device;
    return device.tag_uid.to_string() + ";" + device.dev_eui.to_string() + ";" + device.join_eui.to_string() +
           ";" + device.app_key.to_string() + ";Caldrinex;" + std::string(to_string(record.head.article)) +
           ";REV" + record.head.revision.to_string();
}

// `statuses` is how many test columns the kind's header names.
base::Result<std::string> customer_row(const CredentialRecord& record, const DeliveryInfo& delivery,
                                       std::size_t statuses) {
    // The brand row needs no test results, so this check comes before the one for tests. The
    // choice goes by the customer kind parsed from the line's delivery, not by the customer the
    // file was made for.
    if (delivery.customer.kind == Customer::Kind::Tavor) return brand_row(record);
    if (!record.tests) {
        return base::fail(base::ErrorKind::NotFound,
                          "Unexpected input for a customer CSV:\n" + record.to_string());
    }
    const RecordHead& head = record.head;
    std::string row = head.device.to_string() + ";" + std::string(to_string(head.article)) + ";" +
                      head.revision.to_string() + ";" + head.hardware_version + ";" + head.firmware_version +
                      ";" + head.production_date;
    // Example for a valve row: 4 device columns, then article, revision, hardware, firmware and
    // production date (9 so far), then 4 statuses, then 4 delivery columns, 17 in all, the count
    // VALVE_HEADER has.
    for (std::size_t i = 0; i < statuses; ++i) {
        row += ";";
        row += to_string(record.tests->results.at(i));
    }
    row += ";" + delivery.release_date + ";" + delivery.ls_number.to_string() + ";" +
           delivery.box_number.to_string() + ";" + std::to_string(delivery.order_size);
    return row;
}

// Shared tail of export_row for the three record types; Record picks the customer_csv_row overload
// and so the number of status columns.
template <class Record>
base::Result<std::optional<std::string>> row_of_parsed(base::Result<Record> parsed,
                                                       const ArticleRevision& target,
                                                       std::string_view release, const DateSource& today) {
    if (!parsed) return std::unexpected(parsed.error());
    Record& record = *parsed;
    // The update runs before the delivery check, so a line without delivery data still fails on a
    // target it cannot take.
    const auto updated = apply_update(record, target, release);
    if (!updated) return std::unexpected(updated.error());
    // A line without delivery data gives no row and no error; export_record then writes nothing.
    if (!record.delivery) return std::nullopt;
    // The release date is the export's day, not the one on the line.
    record.delivery->release_date = today();
    auto row = customer_csv_row(record, *record.delivery);
    if (!row) return std::unexpected(row.error());
    return *std::move(row);
}

}  // namespace

// today is called at each use, so the name follows the clock: a date change between creation and
// export makes the export look for the next day's file.
std::string credentials_csv_name(const DateSource& today) {
    return "QZT_Device_Credentials_" + today() + ".csv";
}

base::Result<void> create_credentials_csv(DeviceKind kind, const Customer& customer,
                                          const DateSource& today) {
    return create_credentials_file(kind, credentials_csv_name(today), customer);
}

base::Result<void> create_credentials_file(DeviceKind kind, const std::string& name,
                                           const Customer& customer) {
    // The day's file from an earlier start, or another program's, keeps its header and rows.
    if (csv_file::exists(name)) return {};
    const auto cannot_create = [&name](const base::Error& error) {
        return base::fail(error.kind, "Cannot create file\n" + name + "\n" + error.message);
    };
    const std::string_view header = header_for(kind, customer);
    // Only a non-brand customer with KX gets here: with no header there is no draft, and the file
    // is made empty directly.
    if (header.empty()) {
        // With nothing to write, the file is whole as soon as it is there.
        auto file = csv_file::create_new(name);
        if (!file) {
            // Another start made the file between the exists check and here; that file is kept as
            // the day's.
            if (file.error().kind == base::ErrorKind::AlreadyExists) return {};
            return cannot_create(file.error());
        }
        return file->close();
    }
    // Under the day's name the file always begins with its header: another program may append to it
    // the moment it is there, so a file without its header could neither stay (the next start would
    // count it as the day's file and write no header) nor go (with that program's rows).
    auto draft = csv_file::Draft::create(name);
    if (!draft) return cannot_create(draft.error());
    const auto written = draft->write(header);
    // A failed header write returns the system's error as it is, without the file name. The
    // draft's destructor removes the draft, so nothing stays behind.
    if (!written) return written;
    const auto published = draft->publish();
    // AlreadyExists means another start published first. Its file, with its header, is the day's,
    // and this draft is removed when it goes out of scope.
    if (!published && published.error().kind != base::ErrorKind::AlreadyExists) {
        return cannot_create(published.error());
    }
    return {};
}

base::Result<void> export_record(const rfid::TagUid& tag, std::string_view table,
                                 const ArticleRevision& target, const DateSource& today) {
    // Opened first, so that a missing day's file is what the operator hears about.
    auto file = csv_file::open_existing(credentials_csv_name(today));
    if (!file) return std::unexpected(file.error());
    // The steps run in this order: tag lookup, the target's release, then in export_row the
    // target's kind, the line's parse and the update. Each error returns before any write, so the
    // file keeps its bytes; the handle is closed by its destructor.
    const auto line = find_row_by_tag(tag, table);
    if (!line) return std::unexpected(line.error());
    const auto release = firmware_release_for(target);
    if (!release) return std::unexpected(release.error());
    const auto row = export_row(*line, target, *release, today);
    if (!row) return std::unexpected(row.error());
    // No delivery data: success, with the file opened but not written.
    if (!*row) return {};
    // One write for the row and its LF, so that a reader never sees a row without its end.
    return append_and_close(*file, **row + "\n");
}

base::Result<std::optional<std::string>> export_row(std::string_view line, const ArticleRevision& target,
                                                    std::string_view release, const DateSource& today) {
    // The target decides the layout, not the line's own article.
    switch (device_kind(target.article)) {
        case DeviceKind::Valve:
            return row_of_parsed(parse_valve_record(line), target, release, today);
        case DeviceKind::JRX:
            return row_of_parsed(parse_jrx_record(line), target, release, today);
        case DeviceKind::WQ:
            return row_of_parsed(parse_wq_record(line), target, release, today);
        case DeviceKind::KX:
            break;
    }
    // KX targets fail here, before the line is parsed.
    return base::fail(base::ErrorKind::Unsupported, "QZT-KX is not supported");
}

base::Result<void> apply_update(CredentialRecord& record, const ArticleRevision& target,
                                std::string_view release) {
    // The join EUI comes from the target article alone and is checked first, before the adapter
    // variant.
    const auto join_eui = article_join_eui(target.article);
    if (!join_eui) return std::unexpected(join_eui.error());
    record.head.device.join_eui = *join_eui;
    Article article = target.article;
    // The line's adapter suffix is carried onto the target article. For example, a line article
    // ending in KD2M gives the target article with KD2M after it; the tests check that only the
    // four fields set here change.
    const auto variant = with_adapter_variant(article, adapter_variant_of(record.head.article));
    if (!variant) return std::unexpected(variant.error());
    record.head.article = article;
    record.head.revision = target.revision;
    record.head.firmware_version = std::string(release);
    return {};
}

// The status counts match the headers' test columns: Valve and JRX have 4, and WQ has 3, which
// gives 16 columns instead of 17.
base::Result<std::string> customer_csv_row(const ValveRecord& record, const DeliveryInfo& delivery) {
    return customer_row(record, delivery, 4);
}

base::Result<std::string> customer_csv_row(const JrxRecord& record, const DeliveryInfo& delivery) {
    return customer_row(record, delivery, 4);
}

base::Result<std::string> customer_csv_row(const WqRecord& record, const DeliveryInfo& delivery) {
    return customer_row(record, delivery, 3);
}

}  // namespace common
