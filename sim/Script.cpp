/*
 * Turns the text of a script into a list of checked actions, one for each line that is neither
 * blank nor a comment. parseScript takes the lines one by one, tokenize cuts a line into words,
 * and parseLine looks up the first word in the syntaxes() table and checks the arguments for that
 * kind of action. The usage texts of the table also serve as data: countProblem reads the argument
 * names out of them, and actionNames returns them. The first bad line ends the parse with its
 * number, so the caller gets the whole list or none of it.
 */
#include "sim/Script.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "sim/Defaults.h"
#include "sim/Pictures.h"
#include "springboard/model/SBIcon.h"

namespace sim {

// In screen coordinates y grows downwards, so up is negative.
CGPoint unitVector(Direction d) {
    switch (d) {
        case Direction::Up:
            return CGPointMake(0, -1);
        case Direction::Down:
            return CGPointMake(0, 1);
        case Direction::Left:
            return CGPointMake(-1, 0);
        case Direction::Right:
            return CGPointMake(1, 0);
    }
    // Reached only by a value that is none of the four directions; it stands for no movement.
    return CGPointMake(0, 0);
}

namespace {

// Put in front of a short category by parseLine and cut off again by shortCategories, which relies
// on every known category starting with it.
constexpr const char* kCategoryPrefix = "public.app-category.";

// The text has its quotes and escapes already removed, so it may be shorter than the word in the
// line. The offset leads back to the raw form, which rest() needs.
struct Token {
    std::string text;
    size_t begin;  // offset of the token in the line
};

// Splits a line into words; a quoted word may hold spaces. False on an unterminated quote.
bool tokenize(const std::string& line, std::vector<Token>* tokens, std::string* error) {
    size_t i = 0;
    while (i < line.size()) {
        // The cast matters for text beyond ASCII: where char is signed, such bytes are negative,
        // and isspace is undefined for them.
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            i++;
            continue;
        }
        Token t{"", i};
        // Quotes may open and close inside a word: ab"c d"e is the single token abc de. A pair
        // with nothing between gives an empty token, which still counts as an argument.
        bool quoted = false;
        while (i < line.size() && (quoted || !std::isspace(static_cast<unsigned char>(line[i])))) {
            // Inside quotes a backslash escapes only a quote or another backslash, and both
            // characters are consumed together so that the quote does not close the word. Before
            // any other character, or outside quotes, the backslash is kept as it is.
            char c = line[i];
            if (c == '"') {
                quoted = !quoted;
                i++;
            } else if (quoted && c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                t.text += line[i + 1];
                i += 2;
            } else {
                t.text += c;
                i++;
            }
        }
        if (quoted) {
            *error = "unterminated quote";
            return false;
        }
        tokens->push_back(std::move(t));
    }
    return true;
}

// The raw rest of the line from a token on (for values that are JSON).
std::string rest(const std::string& line, const Token& from) {
    // Cut from the line and not rebuilt from tokens, so that inner quotes and runs of spaces
    // survive; only white space at the end is dropped.
    std::string r = line.substr(from.begin);
    while (!r.empty() && std::isspace(static_cast<unsigned char>(r.back()))) r.pop_back();
    return r;
}

// Puts the words back together with one space between them, so open-folder My   Apps, without
// quotes, yields "My Apps". A run of spaces survives only inside quotes.
std::string joined(const std::vector<Token>& tokens, size_t from) {
    std::string out;
    for (size_t i = from; i < tokens.size(); i++) out += (i > from ? " " : "") + tokens[i].text;
    return out;
}

// The whole text must be a finite number: "12pt" fails because strtod stops at the p, and "inf"
// and "nan" fail isfinite. On failure the output keeps its old value.
bool parseDouble(const std::string& s, double* out) {
    // strtod sets errno on a range error but does not clear it on success, so an ERANGE left by an
    // earlier call would reject a good number.
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (s.empty() || *end || errno == ERANGE || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// Where long has 64 bits, 3000000000 gets through strtol and is stopped by the INT32_MAX test.
// Base 10 reads "010" as ten, and "2.5" fails at the point.
bool parseInt(const std::string& s, int* out) {
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    *out = static_cast<int>(v);
    return true;
}

bool parseDirection(const std::string& s, Direction* d) {
    static const std::map<std::string, Direction> names = {
        {"up", Direction::Up}, {"down", Direction::Down}, {"left", Direction::Left}, {"right", Direction::Right}};
    auto it = names.find(s);
    if (it == names.end()) return false;
    *d = it->second;
    return true;
}

bool parseSwitch(const std::string& s, bool* on) {
    if (s == "on")
        *on = true;
    else if (s == "off")
        *on = false;
    else
        return false;
    return true;
}

// A badge value: a number when the whole text reads as an integer, else the text.
id badgeValue(const std::string& s) {
    // Quotes are already gone here, so "none" in quotes also gives null and cannot be used as a
    // badge text.
    if (s == "none") return nullptr;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    // "12" becomes a number and "12a" stays text, as does a row of digits too large for long long.
    if (!s.empty() && !*end && errno != ERANGE) return ns::integer(v);
    return ns::str(s);
}

// The usage text is shown to the user and also parsed by countProblem, so its form matters: one
// word for each argument, parted by spaces, with square brackets around an optional one.
struct Syntax {
    ActionKind kind;
    const char* usage;
};

// A new action needs an entry here and a case in parseLine. The map keeps the entries sorted by
// name, which sets the order of actionNames().
const std::map<std::string, Syntax>& syntaxes() {
    static const std::map<std::string, Syntax> table = {
        {"swipe", {ActionKind::Swipe, "swipe up|down|left|right APP"}},
        {"swipe-at", {ActionKind::SwipeAt, "swipe-at X Y up|down|left|right"}},
        {"tap", {ActionKind::Tap, "tap APP"}},
        {"tap-slot", {ActionKind::TapSlot, "tap-slot N"}},
        {"tap-at", {ActionKind::TapAt, "tap-at X Y"}},
        {"scroll", {ActionKind::Scroll, "scroll N"}},
        {"home", {ActionKind::Home, "home"}},
        {"edit", {ActionKind::Edit, "edit on|off"}},
        {"drag", {ActionKind::Drag, "drag APP X Y"}},
        {"drag-at", {ActionKind::DragAt, "drag-at X Y DX DY [SECONDS]"}},
        {"force-touch", {ActionKind::ForceTouch, "force-touch APP"}},
        {"force-touch-slot", {ActionKind::ForceTouchSlot, "force-touch-slot N"}},
        {"dismiss-menu", {ActionKind::DismissMenu, "dismiss-menu"}},
        {"open-folder", {ActionKind::OpenFolder, "open-folder NAME"}},
        {"close-folder", {ActionKind::CloseFolder, "close-folder"}},
        {"cover-sheet", {ActionKind::CoverSheet, "cover-sheet"}},
        {"status-bar-tap", {ActionKind::StatusBarTap, "status-bar-tap"}},
        {"lock", {ActionKind::Lock, "lock"}},
        {"unlock", {ActionKind::Unlock, "unlock"}},
        {"pick", {ActionKind::Pick, "pick APP"}},
        {"pick-search", {ActionKind::PickSearch, "pick-search TEXT"}},
        {"pick-cancel", {ActionKind::PickCancel, "pick-cancel"}},
        {"badge", {ActionKind::Badge, "badge APP VALUE|none"}},
        {"badges", {ActionKind::Badges, "badges APP on|off"}},
        {"install", {ActionKind::Install, "install ID NAME [CATEGORY]"}},
        {"uninstall", {ActionKind::Uninstall, "uninstall APP"}},
        {"defaults", {ActionKind::DefaultsWrite, "defaults write KEY bool|int|float|string|json VALUE"}},
        {"restart", {ActionKind::Restart, "restart"}},
        {"wait", {ActionKind::Wait, "wait SECONDS"}},
        {"dump", {ActionKind::Dump, "dump"}},
        {"render", {ActionKind::Render, "render FILE.svg"}},
        {"frames", {ActionKind::Frames, "frames DIR SECONDS FPS"}},
    };
    return table;
}

// What is wrong with the number of arguments, by the names the usage gives them: "missing APP"
// for "tap APP" without one; empty when the count fits.
std::string countProblem(const std::string& usage, size_t given) {
    std::istringstream words(usage);
    std::string word;
    words >> word;  // the action
    // For "drag-at X Y DX DY [SECONDS]" this counts four required and one optional. Two arguments
    // then give "missing DX", and six give "too many arguments". A fixed word such as "write" in
    // the usage of defaults counts as required too.
    size_t required = 0, optional = 0;
    std::vector<std::string> names;
    while (words >> word) {
        if (word.front() == '[') {
            optional++;
        } else {
            required++;
            names.push_back(word);
        }
    }
    // The index is in range, since names holds exactly one entry for each required argument.
    if (given < required) return "missing " + names[given];
    if (given > required + optional) return "too many arguments";
    return "";
}

std::string shortCategories() {
    std::string out;
    for (const std::string& c : springboard::knownCategories())
        out += (out.empty() ? "" : ", ") + c.substr(std::string(kCategoryPrefix).size());
    return out;
}

// The right and bottom edges are outside: on a screen 320 points wide, x = 319.5 is on it and x =
// 320 is not.
bool onScreen(CGPoint p) {
    return p.x >= 0 && p.y >= 0 && p.x < CGRectGetMaxX(kScreenBounds) && p.y < CGRectGetMaxY(kScreenBounds);
}

std::string offScreen(CGPoint p) {
    std::ostringstream out;
    out << "(" << p.x << ", " << p.y << ") is off the screen, which is " << kScreenBounds.size.width << " x "
        << kScreenBounds.size.height << " points";
    return out.str();
}

bool endsWith(const std::string& s, const std::string& suffix) {
    // The length is tested first because the subtraction would wrap around for a text shorter than
    // the suffix, and compare would throw.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// One line into an action; false with a message.
bool parseLine(const std::string& line, const std::vector<Token>& t, Action* a, std::string* error) {
    // parseScript skips a line without tokens, so t[0] exists.
    auto it = syntaxes().find(t[0].text);
    if (it == syntaxes().end()) {
        *error = "unknown action \"" + t[0].text + "\"";
        return false;
    }
    a->kind = it->second.kind;
    // The action itself is t[0], so arg(1) is the first argument and arg(n) the last. A case must
    // check n before it asks for an argument, as arg() does not test the index.
    size_t n = t.size() - 1;  // arguments
    // Sets the message and returns false, so that a case can return it directly. Without a reason
    // of its own it asks countProblem: a bare "tap" gives "missing APP; usage: tap APP". When the
    // count fits as well, the usage stands alone.
    auto usage = [&](std::string why = "") {
        if (why.empty()) why = countProblem(it->second.usage, n);
        *error = (why.empty() ? "" : why + "; ") + "usage: " + it->second.usage;
        return false;
    };
    auto arg = [&](size_t i) -> const std::string& { return t[i].text; };
    auto point = [&](size_t x, size_t y, CGPoint* out) {
        return parseDouble(arg(x), &out->x) && parseDouble(arg(y), &out->y);
    };

    switch (a->kind) {
        case ActionKind::Home:
        case ActionKind::DismissMenu:
        case ActionKind::CloseFolder:
        case ActionKind::CoverSheet:
        case ActionKind::StatusBarTap:
        case ActionKind::Lock:
        case ActionKind::Unlock:
        case ActionKind::PickCancel:
        case ActionKind::Restart:
        case ActionKind::Dump:
            if (n != 0) return usage("no arguments expected");
            return true;
        case ActionKind::Swipe:
            if (n != 2) return usage();
            if (!parseDirection(arg(1), &a->direction)) return usage("not a direction: \"" + arg(1) + "\"");
            a->app = arg(2);
            return true;
        case ActionKind::SwipeAt:
            if (n != 3) return usage();
            if (!point(1, 2, &a->point)) return usage("X and Y are numbers");
            if (!onScreen(a->point)) return usage(offScreen(a->point));
            if (!parseDirection(arg(3), &a->direction)) return usage("not a direction: \"" + arg(3) + "\"");
            return true;
        case ActionKind::Tap:
        case ActionKind::ForceTouch:
        case ActionKind::Pick:
        case ActionKind::Uninstall:
            if (n != 1) return usage();
            a->app = arg(1);
            return true;
        case ActionKind::TapSlot:
        case ActionKind::ForceTouchSlot:
            if (n != 1) return usage();
            if (!parseInt(arg(1), &a->number) || a->number < 1 || a->number > 4)
                return usage("N is a slot position: 1 top, 2 right, 3 bottom or 4 left");
            return true;
        case ActionKind::TapAt:
            if (n != 2) return usage();
            if (!point(1, 2, &a->point)) return usage("X and Y are numbers");
            if (!onScreen(a->point)) return usage(offScreen(a->point));
            return true;
        case ActionKind::DragAt: {
            if (n != 4 && n != 5) return usage();
            if (!point(1, 2, &a->point)) return usage("X and Y are numbers");
            if (!point(3, 4, &a->delta)) return usage("DX and DY are numbers");
            // Set before the optional argument is read, so it holds when only four are given.
            a->seconds = kDefaultDragDuration;
            if (n == 5 && (!parseDouble(arg(5), &a->seconds) || a->seconds <= 0))
                return usage("SECONDS is a number above 0");
            // The delta counts from the start: from (100, 200) by (0, -50) the drag ends at (100,
            // 150). Both ends must be on the screen, and the start is tested first so that its
            // message wins.
            CGPoint end = CGPointMake(a->point.x + a->delta.x, a->point.y + a->delta.y);
            if (!onScreen(a->point)) return usage(offScreen(a->point));
            if (!onScreen(end)) return usage("the drag ends off the screen: " + offScreen(end));
            return true;
        }
        case ActionKind::Scroll:
            if (n != 1) return usage();
            if (!parseInt(arg(1), &a->number) || a->number < 0) return usage("N is a page number, 0 or more");
            return true;
        case ActionKind::Edit:
            if (n != 1) return usage();
            if (!parseSwitch(arg(1), &a->flag)) return usage("not on or off: \"" + arg(1) + "\"");
            return true;
        case ActionKind::Drag:
            if (n != 3) return usage();
            a->app = arg(1);
            if (!point(2, 3, &a->point)) return usage("X and Y are numbers");
            if (!onScreen(a->point)) return usage(offScreen(a->point));
            return true;
        case ActionKind::OpenFolder:
            if (n < 1) return usage();
            a->text = joined(t, 1);
            return true;
        case ActionKind::PickSearch:
            // An empty quoted text counts as one argument and passes, with empty text as the
            // result; only a bare pick-search is refused.
            if (n < 1) return usage("give the text (\"\" clears the search)");
            a->text = joined(t, 1);
            return true;
        case ActionKind::Badge:
            if (n != 2) return usage();
            a->app = arg(1);
            a->value = badgeValue(arg(2));
            return true;
        case ActionKind::Badges:
            if (n != 2) return usage();
            a->app = arg(1);
            if (!parseSwitch(arg(2), &a->flag)) return usage("not on or off: \"" + arg(2) + "\"");
            return true;
        case ActionKind::Install:
            if (n != 2 && n != 3) return usage();
            a->app = arg(1);
            a->text = arg(2);
            // A pair of quotes with nothing inside passes the count above, so emptiness needs a
            // test of its own.
            if (a->app.empty() || a->text.empty()) return usage("the ID and the name must not be empty");
            // The name has to do as a single folder name: a slash would split it into two, and "."
            // and ".." already mean the folder itself and its parent.
            if (a->text.find('/') != std::string::npos || a->text == "." || a->text == "..")
                return usage("the name must not hold \"/\"");
            if (n == 3) {
                // A short category ("games") means the platform's "public.app-category.games".
                a->category = arg(3).find('.') == std::string::npos ? kCategoryPrefix + arg(3) : arg(3);
                // Held in a local so that begin and end in the search belong to the same
                // container.
                const auto known = springboard::knownCategories();
                if (std::find(known.begin(), known.end(), a->category) == known.end())
                    return usage("unknown category \"" + arg(3) + "\" (" + shortCategories() + ")");
            }
            return true;
        case ActionKind::DefaultsWrite: {
            // Tested before the count, so that "defaults read" is told about the wrong word and
            // not about missing arguments.
            if (n >= 1 && arg(1) != "write")
                return usage("only write: the script writes settings as the settings screen does");
            // There is no upper limit, because an unquoted value may run over several words.
            if (n < 4) return usage();
            a->text = arg(2);
            std::string type = arg(3);
            // The value is the rest of the line, so that JSON keeps its quotes; a string given as
            // one quoted word loses its quotes.
            std::string raw = rest(line, t[4]);
            // A string given as "a b" in quotes makes four arguments and yields a b. Given as say
            // "hi" it makes five, and the raw text is taken with its quotes. JSON is taken raw
            // even as one word, since its quotes are part of the value.
            std::string value = (type != "json" && n == 4) ? arg(4) : raw;
            std::string why;
            a->value = parseTypedValue(type, value, &why);
            if (!a->value) return usage(why);
            return true;
        }
        case ActionKind::Wait:
            if (n != 1) return usage();
            if (!parseDouble(arg(1), &a->seconds) || a->seconds < 0) return usage("SECONDS is a number, 0 or more");
            return true;
        case ActionKind::Render:
            if (n != 1 || !endsWith(arg(1), ".svg")) return usage("the file name ends in .svg");
            a->text = arg(1);
            return true;
        case ActionKind::Frames:
            if (n != 3) return usage();
            a->text = arg(1);
            if (!parseDouble(arg(2), &a->seconds) || a->seconds <= 0) return usage("SECONDS is a number above 0");
            if (!parseInt(arg(3), &a->number) || a->number < 1 || a->number > 240)
                return usage("FPS is a whole number from 1 to 240");
            // Worked out in floating point, so a huge SECONDS cannot overflow an integer before
            // the comparison. 2.5 seconds at 30 a second count as 75 pictures.
            if (std::round(a->seconds * a->number) > kMaxFrames)
                return usage("at most " + std::to_string(kMaxFrames) + " pictures in one series");
            return true;
    }
    // Reached by a kind that is in the table but has no case above; the line is then refused with
    // its usage.
    return usage();
}

}  // namespace

bool parseScript(const std::string& text, std::vector<Action>* actions, ScriptError* error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // Collected aside and moved out at the end, so a failed parse leaves the caller's list
    // untouched.
    std::vector<Action> parsed;
    while (std::getline(in, line)) {
        // Blank lines and comments are counted too, so that the numbers in messages match the
        // script as an editor shows it.
        number++;
        // getline removes only the line feed; a file with Windows line ends keeps a carriage
        // return on each line, which would otherwise end up in raw values and quoted text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        // A # starts a comment only as the first character after blanks; further on it is part of
        // a word, as in open-folder #1.
        if (first == std::string::npos || line[first] == '#') continue;
        std::vector<Token> tokens;
        std::string why;
        // Zeroed first, because parseLine fills in only the fields that its action uses.
        Action a{};
        a.line = number;
        // Comes after the comment test, so a comment may hold bytes that are not UTF-8.
        if (!ns::isUTF8(line)) {
            *error = {number, "not valid UTF-8 text"};
            return false;
        }
        if (!tokenize(line, &tokens, &why)) {
            *error = {number, why};
            return false;
        }
        if (tokens.empty()) continue;  // only white space (a vertical tab, say): a blank line
        if (!parseLine(line, tokens, &a, &why)) {
            *error = {number, why};
            return false;
        }
        parsed.push_back(std::move(a));
    }
    *actions = std::move(parsed);
    return true;
}

const std::vector<std::string>& actionNames() {
    // Built once from the table at the first call. The entries are whole usage texts such as "tap
    // APP", not the bare action words.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& [name, syntax] : syntaxes()) out.push_back(syntax.usage);
        return out;
    }();
    return names;
}

}  // namespace sim
