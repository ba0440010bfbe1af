/*
 * Helpers for end-to-end tests that run the station program under an X session of its own and
 * drive it through its window. XServer points DISPLAY at a new session for its lifetime, so that
 * every child started meanwhile draws there. Station starts the program, polls xdotool until its
 * window shows, and then acts on it. shot() captures the window twice over: once as raw RGB pixels
 * for exact colour counts, and once as OCR words with boxes in window pixels. wait_until() repeats
 * shots until a predicate holds or time runs out.
 */
#include "bench.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "rfid/tag_uid.hpp"

namespace bench {

namespace fs = std::filesystem;

namespace {

// OCR reads the window magnified; glyphs of 15-18 px are too small for it as they are.
constexpr int OCR_SCALE = 3;

// Splits on any whitespace. Text that is empty or only whitespace gives no words, which find() and
// the OCR parser treat as nothing to match.
std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::istringstream in{std::string(text)};
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// xdotool prints window ids in decimal, and this turns them into hex for wmctrl, e.g. "12582919"
// gives "0xc00007". stoul throws on text that is not a number.
std::string hex_window(const std::string& decimal) {
    std::ostringstream out;
    out << "0x" << std::hex << std::stoul(decimal);
    return out.str();
}

}  // namespace

// Reads the whole file as bytes. A file that cannot be opened gives an empty string rather than an
// error.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The tag's bytes followed by 0x90 0x00, e.g. a four-byte UID gives six bytes. value() throws when
// the text does not parse as a tag UID.
std::vector<std::uint8_t> uid_reply(std::string_view tag_uid) {
    const auto tag = rfid::TagUid::from_str(tag_uid).value();
    std::vector<std::uint8_t> reply(tag.bytes.begin(), tag.bytes.end());
    reply.push_back(0x90);
    reply.push_back(0x00);
    return reply;
}

// Truncates any earlier content. A write that fails is not reported.
void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

CommandResult run(const std::vector<std::string>& argv, const std::string& log) {
    return test_support::run_command(argv, log);
}

// ---- Child ----------------------------------------------------------------------------------

Child::Child(const std::vector<std::string>& argv, const fs::path& log, const fs::path& cwd, int fd3)
    : Child(test_support::ChildOptions{.argv = argv, .log = log, .cwd = cwd, .fd3 = fd3}) {}

// argv.at(0) throws if argv is empty, before the message is built.
Child::Child(const test_support::ChildOptions& options) {
    auto started = test_support::ChildProcess::start(options);
    if (!started)
        throw std::runtime_error("cannot start " + options.argv.at(0) + ": " + started.error().message);
    process_ = std::move(*started);
}

// ---- XServer --------------------------------------------------------------------------------

XServer::XServer(const fs::path& log_dir) {
    // DISPLAY is saved before it is overwritten, so the destructor can put back exactly what was
    // there, or unset it if nothing was.
    auto session = test_support::XSession::start({.log_dir = log_dir});
    if (!session) throw std::runtime_error(session.error().message);
    session_ = std::move(*session);
    if (const char* display = std::getenv("DISPLAY")) previous_display_ = display;
    setenv("DISPLAY", session_.display().c_str(), 1);
}

// The session stops first, so nothing still running in it sees DISPLAY change under it.
XServer::~XServer() {
    stop();
    if (previous_display_) {
        setenv("DISPLAY", previous_display_->c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

// ---- Screen ---------------------------------------------------------------------------------

std::string Screen::text() const {
    std::string all;
    for (const Word& word : words) {
        if (!all.empty()) all += ' ';
        all += word.text;
    }
    return all;
}

// Takes the first run of consecutive OCR words that equals the phrase word for word. It returns
// the union of their boxes, e.g. "Update" at (10,5,40,12) and "Device" at (55,6,38,12) give x0=10,
// y0=5, x1=93, y1=18, i.e. Box{10,5,83,13}.
std::optional<Box> Screen::find(std::string_view phrase) const {
    const auto wanted = split_words(phrase);
    if (wanted.empty()) return std::nullopt;
    // Written as i + size <= words.size() so that a phrase longer than the screen's text ends the
    // loop instead of underflowing.
    for (std::size_t i = 0; i + wanted.size() <= words.size(); ++i) {
        bool all = true;
        for (std::size_t k = 0; k < wanted.size() && all; ++k) all = words[i + k].text == wanted[k];
        if (!all) continue;
        int x0 = words[i].box.x, y0 = words[i].box.y, x1 = x0, y1 = y0;
        for (std::size_t k = 0; k < wanted.size(); ++k) {
            const Box& b = words[i + k].box;
            x0 = std::min(x0, b.x);
            y0 = std::min(y0, b.y);
            x1 = std::max(x1, b.x + b.w);
            y1 = std::max(y1, b.y + b.h);
        }
        return Box{x0, y0, x1 - x0, y1 - y0};
    }
    return std::nullopt;
}

bool Screen::shows(std::string_view phrase) const { return find(phrase).has_value(); }

long Screen::count(Rgb colour) const { return count(colour, Box{0, 0, width, height}); }

// The box is clipped to the image, so a box partly outside counts only what lies inside. Pixels
// are packed RGB rows, e.g. width 100 and (x=2, y=1) start at byte (1*100+2)*3 = 306.
long Screen::count(Rgb colour, Box box) const {
    long n = 0;
    for (int y = std::max(0, box.y); y < std::min(height, box.y + box.h); ++y) {
        for (int x = std::max(0, box.x); x < std::min(width, box.x + box.w); ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                   static_cast<std::size_t>(x)) *
                                  3;
            if (rgb[i] == colour.r && rgb[i + 1] == colour.g && rgb[i + 2] == colour.b) ++n;
        }
    }
    return n;
}

bool Screen::shows_in(std::string_view phrase, Rgb colour) const {
    const auto box = find(phrase);
    // Anti-aliasing leaves only the glyphs' cores in the exact colour; a few dozen is plenty.
    return box && count(colour, *box) >= 20;
}

// ---- Station --------------------------------------------------------------------------------

Station::Station(const fs::path& workdir, const fs::path& log_dir, Workdir kind, std::string_view path,
                 const std::vector<int>& ignored_signals,
                 const std::vector<std::pair<std::string, std::string>>& env)
    : log_dir_(log_dir) {
    const std::string program(path);
    test_support::ChildOptions options{
        .argv = {}, .log = log_dir / "station.log", .env = env, .ignored_signals = ignored_signals};
    // An ignored signal stays ignored across exec, and the program keeps it so: a test run that
    // inherited one would hand it on and its signal tests would wait in vain.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        if (std::find(ignored_signals.begin(), ignored_signals.end(), signal) == ignored_signals.end())
            options.default_signals.push_back(signal);
    // A non-normal workdir is made unwritable. Where unshare -m works, a read-only tmpfs is
    // mounted over it. Otherwise the shell cds in and then removes it. In both sh -c scripts, $0
    // is the workdir and $1 is the program.
    if (kind == Workdir::Normal) {
        options.argv = {program};
        options.cwd = workdir;
    } else if (run({"unshare", "-m", "true"}).status == 0) {
        // Root writes into a chmod 555 directory; a read-only mount stops it. The mount lives in the
        // program's own namespace and goes with it.
        options.argv = {"unshare",
                        "-m",
                        "sh",
                        "-c",
                        "mount -t tmpfs -o ro,size=1m tmpfs \"$0\" && cd \"$0\" && exec \"$1\"",
                        workdir.string(),
                        program};
    } else {
        // Without mount rights: a working directory that is gone refuses new files too.
        options.argv = {"sh", "-c", "cd \"$0\" && rmdir \"$0\" && exec \"$1\"", workdir.string(), program};
    }
    process_ = Child(options);

    // Polls every 20 ms for up to 30 s. The title is anchored at both ends so only an exact match
    // counts. The first id found wins, and a program that has already ended fails at once with its
    // log.
    const auto deadline = Clock::now() + 30s;
    const std::string title = "^" + std::string(WINDOW_TITLE) + "$";
    while (window_.empty()) {
        if (!process_.running())
            throw std::runtime_error("the station ended at start-up:\n" + read_file(options.log));
        if (Clock::now() > deadline) throw std::runtime_error("the station's window did not appear");
        const auto found =
            run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid()), "--name", title});
        const auto ids = split_words(found.out);
        if (found.status == 0 && !ids.empty()) window_ = ids.front();
        std::this_thread::sleep_for(20ms);
    }
}

Screen Station::shot() {
    Screen screen;
    // Shots are numbered from 1 per station, so each screenshot stays in the log directory for
    // later inspection.
    screen.png = log_dir_ / ("shot-" + std::to_string(++shots_) + ".png");
    const std::string png = screen.png.string();
    if (run({"import", "-window", window_, png}).status != 0)
        throw std::runtime_error("import could not take a screenshot of window " + window_);

    // A binary PPM has a header "P6 width height 255", then one whitespace byte, then the pixels.
    // get() skips that byte, so tellg() is where the pixels start. A short or other-format output
    // is refused.
    const std::string ppm = run({"convert", png, "-depth", "8", "ppm:-"}).out;
    std::istringstream header(ppm);
    std::string magic;
    int max = 0;
    header >> magic >> screen.width >> screen.height >> max;
    header.get();
    const auto offset = static_cast<std::size_t>(header.tellg());
    const auto size = static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.height) * 3;
    if (magic != "P6" || max != 255 || ppm.size() < offset + size)
        throw std::runtime_error("cannot read the screenshot's pixels");
    screen.rgb.assign(ppm.begin() + static_cast<std::ptrdiff_t>(offset),
                      ppm.begin() + static_cast<std::ptrdiff_t>(offset + size));

    // Brightness (the largest channel) makes red, yellow and white text equally dark on light once
    // negated, which is what the OCR reads best.
    const std::string ocr_png = png + ".ocr.png";
    // The OCR copy is scaled by OCR_SCALE, so its word boxes are divided back below. The division
    // is integer, so they may be a pixel smaller than the text.
    run({"convert", png, "-colorspace", "HSB", "-channel", "B", "-separate", "+channel", "-negate", "-resize",
         std::to_string(OCR_SCALE * 100) + "%", ocr_png});
    // OMP_THREAD_LIMIT=1 keeps tesseract to one OpenMP thread. --psm 3 lets it find the text
    // blocks itself.
    const std::string tsv =
        run({"env", "OMP_THREAD_LIMIT=1", "tesseract", ocr_png, "stdout", "--psm", "3", "tsv"}).out;
    std::istringstream lines(tsv);
    std::string line;
    // In tesseract's TSV, level 5 rows are words. Columns 6 to 9 are left, top, width and height,
    // and column 11 is the text. Rows of other levels or with blank text are skipped.
    std::getline(lines, line);  // column names
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
        if (fields.size() < 12 || fields[0] != "5") continue;
        const std::string text = fields[11];
        if (split_words(text).empty()) continue;
        screen.words.push_back({text,
                                {std::stoi(fields[6]) / OCR_SCALE, std::stoi(fields[7]) / OCR_SCALE,
                                 std::stoi(fields[8]) / OCR_SCALE, std::stoi(fields[9]) / OCR_SCALE}});
    }
    // The recognised text is saved beside the screenshot so a failed wait can be read afterwards.
    write_file(png + ".txt", screen.text());
    return screen;
}

// At least one shot is always taken, and the deadline is checked only after a shot, so it can be
// overshot by one shot's time. On timeout the last screen is returned without error: the caller
// must check it.
Screen Station::wait_until(const std::function<bool(const Screen&)>& done, Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        Screen screen = shot();
        if (done(screen) || Clock::now() > deadline) return screen;
    }
}

Screen Station::wait_for(std::string_view phrase, Clock::duration timeout) {
    return wait_until([&](const Screen& screen) { return screen.shows(phrase); }, timeout);
}

Screen Station::wait_until_gone(std::string_view phrase, Clock::duration timeout) {
    return wait_until([&](const Screen& screen) { return !screen.shows(phrase); }, timeout);
}

// The mouse moves relative to the window, matching the screenshot's coordinates, and clicks the
// centre of the label's box. find() is repeated only to get the box from the shot that showed it.
void Station::click(std::string_view label) {
    const Screen screen = wait_for(label);
    const auto box = screen.find(label);
    if (!box) throw std::runtime_error("no button \"" + std::string(label) + "\" on " + screen.png.string());
    run({"xdotool", "mousemove", "--window", window_, std::to_string(box->x + box->w / 2),
         std::to_string(box->y + box->h / 2), "click", "1"});
}

// Asks the window manager to close the window as a user would, so the program goes through its
// normal close rather than being killed.
void Station::close() {
    if (run({"wmctrl", "-i", "-c", hex_window(window_)}).status != 0)
        throw std::runtime_error("wmctrl could not close window " + window_);
}

}  // namespace bench
