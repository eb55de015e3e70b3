// Writes a bulletin-board tree for the benchmark, the same bytes for the same
// options and seed: the host's parameter file, a message index of N records,
// one message text per record, three configuration files and a word list.
//
//   tarvex_bench_generate --dir DIR [--records N] [--seed S] [--lower-case]
//                         [--steady-state] [--big-text-mb M] [--big-word-list-mb M]
//                         [--held-rate R] [--configs-only]
//
// DIR/PARMS.BB          host parameters, absolute paths (the program upper-
//                       cases them and finds the files whatever their case)
// DIR/TARVEX/           hold.001 .. hold.003 and BADWORD.LST
// DIR/MAIL/MESSAGES.DAT the index: record 1 a dummy, then ascending numbers
// DIR/MAIL/BBn.MSG      message texts, CR LF lines, most of 1-2 KB
// DIR/bench.env         shell variables naming the above for bench/run
// DIR/words.txt         the 50 listed words without their marks, one a line
// DIR/absent.txt        text files that are missing on purpose, in both the
//                       case the program would create them in and the tree's
//
// --lower-case names every file and directory in lower case instead.
// --steady-state sets each configuration's last_msg so that only the newest
// 100 examinable messages are left to check. --configs-only rewrites just the
// configuration files of an existing tree (same seed and size). --big-text-mb
// gives the newest message a text of M MiB. --big-word-list-mb writes a
// BADWORD.LST of about M MiB: its first 25 entries as usual, the last 25
// each of M/25 MiB of letters that occur in no text. --held-rate R puts one
// listed word into about that fraction of the texts (one in 200 without it)
// and writes the texts as sentences a station would write; the tree is
// otherwise the one the same seed gives without it (statuses, senders,
// titles and sizes alike).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Every field offset in IndexFile depends on this size: the title's length byte sits at 143 and
// its 128 bytes run from 144 to 271, the last byte of the record. tarvex_bench_floor divides the
// index file's size by the same 272 to get the record count, so the two constants must change
// together.
constexpr size_t kRecordSize = 272;
// Counts the characters after the "=", including the blank that WriteParms puts there, so the
// longest path that fits has 59 characters.
constexpr size_t kParmsValueLimit = 60;  // the host parameter cut
// How many examinable messages --steady-state leaves above last_msg; MakeWorld looks for the one
// just before them, number 101 from the end.
constexpr uint32_t kSteadyUnchecked = 100;

// splitmix64: small, fast and the same on every machine.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  // The state moves by a fixed odd step and the output is a scramble of it, so the sequence
  // depends on nothing but the seed and the number of draws made so far. One draw added or removed
  // anywhere shifts all later values of the same generator.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A remainder, so n must not be 0, and the result runs from 0 to n - 1. The slight bias towards
  // small values does not matter at the sizes used here.
  uint32_t Below(uint64_t n) { return static_cast<uint32_t>(Next() % n); }
  // Both ends are included, and lo must not exceed hi. The width is computed in 64 bits because
  // the full 32-bit range has 2^32 values, which would wrap to 0 in 32 bits and make Below divide
  // by zero.
  uint32_t Between(uint32_t lo, uint32_t hi) { return lo + Below(uint64_t{hi} - lo + 1); }
  // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53. The result
  // can be 0 but never 1, which Chance, TextSize and SenderPicker rely on.
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  // Uses one draw whatever p is. Since Unit stays below 1, p = 1 always succeeds and p = 0 never
  // does.
  bool Chance(double p) { return Unit() < p; }
  // Entries are equally likely, so a pool gives a value more weight by repeating it, as
  // kBulletinTo does with "ALL".
  template <typename T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(N)];
  }
  // The vector must not be empty, since its size is the divisor in Below.
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }

 private:
  uint64_t state_;
};

// The seed times the 64-bit FNV prime (0x100000001B3) before the salt goes
// in, so that neighbouring seeds are far apart.
uint64_t Mix(uint64_t seed, uint64_t salt) { return Rng(seed * 0x100000001B3ull ^ salt).Next(); }

// ---------------------------------------------------------------- word pools

const char* const kVocabulary[] = {
    "the", "a", "an", "and", "or", "but", "if", "then", "when", "while", "because", "so", "as", "of", "to", "in",
    "on", "at", "by", "with", "from", "for", "about", "after", "before", "over", "under", "between", "through",
    "during", "without", "into", "up", "down", "out", "off", "here", "there", "this", "that", "these", "those", "we",
    "you", "they", "he", "she", "it", "our", "your", "their", "his", "her", "its", "my", "me", "us", "them", "is",
    "are", "was", "were", "be", "been", "being", "have", "has", "had", "do", "does", "did", "will", "would", "can",
    "could", "should", "may", "might", "must", "shall", "not", "no", "yes", "all", "any", "some", "many", "much",
    "more", "most", "few", "less", "other", "another", "each", "every", "both", "either", "very", "just", "also",
    "only", "still", "again", "already", "soon", "later", "today", "tomorrow", "yesterday", "tonight", "week",
    "month", "year", "morning", "evening", "night", "hour", "minute", "local", "good", "new", "old", "long", "short",
    "high", "low", "great", "small", "large", "little", "big", "next", "last", "first", "second", "third", "early",
    "late", "open", "closed", "busy", "quiet", "clear", "strong", "weak", "poor", "fine", "nice", "best", "better",
    "worse", "sure", "ready", "able", "happy", "glad", "thanks", "please", "hello", "regards", "antenna", "antennas",
    "repeater", "repeaters", "frequency", "band", "bands", "meter", "meters", "coax", "tower", "mast", "dipole",
    "yagi", "beam", "vertical", "ground", "radial", "radials", "feedline", "balun", "tuner", "rig", "radio",
    "radios", "receiver", "transmitter", "transceiver", "amplifier", "power", "supply", "battery", "batteries",
    "solar", "panel", "generator", "signal", "signals", "report", "reports", "contact", "contacts", "station",
    "stations", "operator", "operators", "club", "members", "meeting", "net", "nets", "control", "check", "traffic",
    "message", "messages", "bulletin", "bulletins", "packet", "node", "nodes", "digipeater", "mailbox", "forward",
    "forwarding", "route", "routing", "link", "links", "port", "ports", "baud", "modem", "software", "version",
    "update", "computer", "keyboard", "screen", "printer", "cable", "connector", "connectors", "plug", "socket",
    "propagation", "conditions", "sunspot", "sunspots", "flux", "index", "storm", "aurora", "opening", "skip",
    "contest", "contests", "score", "log", "logs", "award", "awards", "card", "cards", "bureau", "manager",
    "expedition", "island", "islands", "country", "countries", "zone", "grid", "square", "mode", "modes", "phone",
    "voice", "morse", "code", "digital", "weather", "wind", "rain", "snow", "cold", "warm", "heat", "lightning",
    "emergency", "service", "services", "drill", "exercise", "volunteer", "volunteers", "hospital", "county",
    "city", "town", "road", "field", "day", "hamfest", "swap", "table", "tables", "sale", "price", "shipping",
    "condition", "manual", "works", "working", "tested", "repair", "repaired", "parts", "kit", "kits", "license",
    "exam", "exams", "class", "classes", "question", "questions", "answer", "answers", "help", "idea", "ideas",
    "problem", "problems", "trouble", "noise", "interference", "filter", "filters", "hum", "static", "fade",
    "fading", "echo", "delay", "speed", "distance", "miles", "watts", "volts", "amps", "ohms", "kilohertz",
    "megahertz", "setting", "settings", "schedule", "plan", "plans", "group", "groups", "list", "lists", "file",
    "files", "system", "systems", "sysop", "user", "users", "call", "calls", "sign", "name", "address", "number",
    "numbers", "time", "times", "place", "people", "friend", "friends", "family", "home", "house", "shack",
    "garage", "attic", "roof", "yard", "tree", "trees", "wire", "wires", "rope", "pulley", "bracket", "clamp",
    "bolt", "bolts", "paint", "tape", "solder", "iron", "meter", "bridge", "dummy", "load", "test", "tests",
    "result", "results", "work", "worked", "heard", "listen", "listening", "talk", "talked", "said", "says", "told",
    "ask", "asked", "think", "thought", "know", "known", "see", "seen", "look", "looking", "find", "found", "give",
    "given", "take", "taken", "make", "made", "use", "used", "try", "tried", "keep", "kept", "start", "started",
    "stop", "stopped", "run", "running", "come", "coming", "go", "going", "went", "bring", "send", "sent", "read",
    "write", "wrote", "build", "built", "install", "installed", "move", "moved", "change", "changed", "need",
    "needed", "want", "wanted", "like", "liked", "hope", "expect", "plenty", "enough", "around", "almost", "again",
};

// Used in titles and in the text bodies. CheckWordsAgainstVocabulary covers these names too, so a
// new place that holds a listed word stops the program at its start.
const char* const kPlaces[] = {
    "San Jose", "Sacramento", "Hartford", "Newington", "Dayton", "Denver", "Seattle", "Portland", "Boston",
    "Austin", "Houston", "Phoenix", "Tucson", "Omaha", "Toledo", "Albany", "Tampa", "Reno", "Fresno", "Eugene",
    "Leeds", "York", "Bristol", "Munich", "Bremen", "Lyon", "Turin", "Utrecht", "Ghent", "Turku", "Bergen",
    "Odense", "Ottawa", "Calgary", "Perth", "Hobart", "Nelson", "Osaka", "Sendai", "Rosario", "Recife",
};

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// One or two letters each. With the digit that follows, that leaves at least three of a call's six
// characters for letters; MakeCallSign subtracts the length from 6 without a check, so a much
// longer prefix would wrap around.
const char* const kCallPrefixes[] = {
    "K",  "W",  "N",  "AA", "AB", "AC", "AD", "AE", "AF", "AG", "AI", "AJ", "AK", "KA", "KB", "KC", "KD", "KE",
    "KF", "KG", "KI", "KJ", "KK", "KM", "KN", "WA", "WB", "WD", "G",  "M",  "F",  "I",  "DL", "DK", "DJ", "PA",
    "ON", "OH", "SM", "LA", "OZ", "VE", "VA", "VK", "ZL", "JA", "JH", "JR", "LU", "PY", "EA", "HB", "OE", "SP",
};

// Written in full in the text headers but cut to ten characters when used as an index address:
// "#WWA.WA.USA.NOAM" becomes "#WWA.WA.US", which still contains the "WW" that hold.003 asks for.
const char* const kRegions[] = {
    "#NCA.CA.USA.NA",   "#SCA.CA.USA.NA",   "#NEEN.CT.USA.NOAM", "#SEPA.PA.USA.NOAM", "#WPA.PA.USA.NOAM",
    "#NTX.TX.USA.NOAM", "#STX.TX.USA.NOAM", "#WWA.WA.USA.NOAM",  "#EMA.MA.USA.NOAM",  "#NOH.OH.USA.NOAM",
    "#NFL.FL.USA.NOAM", "#CO.USA.NOAM",     "#AZ.USA.NOAM",      "#ON.CAN.NOAM",      "#AB.CAN.NOAM",
    "#YKS.GBR.EU",      "#BRS.GBR.EU",      "#BAY.DEU.EU",       "#NDS.DEU.EU",       "#RHA.FRA.EU",
    "#NSW.AUS.OC",      "#TAS.AUS.OC",      "#KNS.JPN.AS",       "#SFE.ARG.SA",
};

// Each entry fits the index field of six characters. "ALL" fills 3 of the 21 places, so one
// bulletin in seven carries the address that hold.002 accepts.
const char* const kBulletinTo[] = {"ALL",  "ALL",    "ALL",    "SALE",   "WX",    "KEPS",  "AMSAT",
                                   "DX",   "ARRL",   "QST",    "TECH",   "PACKET", "NEWS",  "SWAP",
                                   "HELP", "NETS",   "EVENTS", "SYSOP",  "RACES", "ARES",  "CONTST"};

const char* const kBulletinAt[] = {"USA",   "USA", "WW",  "WW",  "NA",   "ALLUS", "NCA", "CA",
                                   "EU",    "GBR", "NOAM", "ARL", "AMSAT", "ALLCAN"};

// Appears both in titles and, through {item}, in prose texts, so its words go through the
// vocabulary check as well.
const char* const kItems[] = {
    "Icom IC-706MKIIG", "Kenwood TS-450S", "Yaesu FT-817ND", "MFJ-259B analyzer", "40 ft crank-up tower",
    "Heathkit HW-101",  "Alinco DJ-580",   "2m amp 100W",    "TNC-2 clone",       "Kantronics KPC-3",
    "Drake R-4C",       "Collins 75S-3",   "Bencher paddle", "Astron RS-35M",     "Hustler 6BTV",
    "Cushcraft A3S",    "Ten-Tec Argonaut", "PK-232MBX",     "Elecraft K2",       "rotator and cable",
};

// Used in titles alone. Titles are not copied into the message texts, so these phrases need no
// check against the listed words.
const char* const kTopics[] = {
    "antenna tuner question", "packet routing", "solar cycle outlook", "new repeater on 147.12",
    "BBS forwarding problems", "APRS digipeater", "license exam session", "coax loss figures",
    "noise on 80 meters", "grounding the shack", "field day plans", "emergency power drill",
    "node outage", "satellite pass times", "ladder line feeds", "QSL bureau delays",
};

// Prose for --held-rate trees: sentences as stations write them on a BBS,
// from templates whose {slots} are filled from the pools below. Every word
// of them is checked against the listed words like the vocabulary above.
const char* const kSentences[] = {
    "The {thing} on {freq} was off the air {when} because of a bad {part}.",
    "{group} will meet at the {venue} in {place} on {day} at {clock} local time.",
    "If anyone has a spare {part} for a {item}, please drop me a line here.",
    "Conditions on {band} were {quality} {when}, and I worked {count} stations in {region}.",
    "Thanks to everyone who checked in to the {net} net {when}.",
    "{group} will hold a license exam session at the {venue} on {day}.",
    "I finally got the {antenna} up in the {spot}, and it tunes fine across the band.",
    "Please hold traffic for {call} until the node in {place} is back on the air.",
    "My {item} needs a new {part}, so it will be off the bench for a while.",
    "The forecast calls for {weather} {when}, so the field day setup may move to {day}.",
    "{name} brought coffee and donuts to the meeting, which everyone liked.",
    "We had {count} people at the hamfest in {place}, more than last year.",
    "The {thing} is linked to {place} again, so stations there can reach this mailbox.",
    "I heard {call} on {band} {when} with a strong signal from {region}.",
    "Anyone who wants to help with the emergency drill should call {name} before {day}.",
    "The new software on the node seems to have fixed the forwarding problems.",
    "Please look at your routing tables if your messages to {place} keep coming back.",
    "The solar flux was up {when}, and the higher bands opened to {region}.",
    "For sale: {item} in good condition, with the manual and the original box.",
    "Has anybody tried running the {item} from a battery during a power outage?",
    "The antenna work party is set for {day}, weather permitting.",
    "Our club station will be on the air from {place} all weekend.",
    "I replaced the coax on the tower, and the noise on {band} is much lower.",
    "The net control station for {day} will be {call}.",
    "There will be a short talk on packet and APRS after the meeting.",
    "The repeater trustee asks everyone to leave a pause between transmissions.",
    "Keep an ear on {freq} during the storm for any emergency traffic.",
    "Dues for the coming year can be paid at the meeting or by mail to the treasurer.",
    "The {thing} in {place} will be down on {day} for maintenance.",
    "I am looking for a schematic of the {item}, and a paper copy or a scan is fine.",
    "Band conditions have been {quality} lately, but {band} still opens most afternoons.",
    "{name} and I worked the satellite pass {when} with a handheld and a small beam.",
    "The county asked us to provide communications for the marathon on {day}.",
    "Please send your field day logs to the club secretary by the end of the month.",
    "My station is on the air most evenings on {band} if anyone wants a sked.",
    "The power went out for {count} hours {when}, and the repeater ran on its batteries.",
    "Welcome to our newest members, who passed their exams in {place} {when}.",
    "If you hear an odd carrier on {freq}, please note the time and let me know.",
    "The {thing} was moved to a new site near {place}, and the coverage is much better.",
    "{name} says the {antenna} came down in the wind {when}, so expect a weak signal.",
};

// A sentence for a held text, with {word} the listed word: it stands
// between blanks or before the full stop, and no neighbour makes another.
const char* const kHeldSentences[] = {
    "Someone keeps sending bulletins about {word} to ALL, so please do not forward them.",
    "Yet another message about {word} came through the node {when}.",
    "I took a message about {word} off the mailbox {when}.",
    "Whoever posted the note about {word} should read the rules of this board.",
    "Please stop sending {word} messages to this board.",
    "The sysop deleted a bulletin that mentioned {word} {when}.",
};

// One kind of blank in the sentence templates, with the phrases that can fill it.
struct Slot {
  // The name as it stands between the braces, without them.
  const char* name;
  // May hold several words; Fill splits them so that a line can break inside the phrase.
  std::vector<const char*> values;
};
// Holds the slots that need nothing but a pick from a list. Fill handles {word}, {place}, {item},
// {call} and {count} itself before it looks here, and a template naming any other slot ends the
// program.
const Slot kSlots[] = {
    {"thing", {"repeater", "node", "digipeater", "mailbox", "beacon", "link", "gateway"}},
    {"freq", {"145.010", "145.050", "146.520", "146.940", "147.120", "147.330", "223.500", "442.100", "3.905 MHz",
              "7.075 MHz", "14.230 MHz", "28.400 MHz"}},
    {"when", {"last night", "this morning", "on Saturday", "yesterday afternoon", "over the weekend",
              "early this week", "on Tuesday evening", "for most of the week"}},
    {"part", {"power supply", "microphone", "fuse", "relay", "crystal", "PL-259 connector", "final tube", "fan",
              "volume knob", "display lamp"}},
    {"group", {"the club", "the ARES group", "the county net", "the traffic net", "the contest crew",
               "our local club", "the packet group"}},
    {"venue", {"fire station", "library", "community center", "Red Cross office", "high school", "diner"}},
    {"day", {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday", "the first Saturday"}},
    {"clock", {"1930", "2000", "0900", "1100", "1800"}},
    {"band", {"80 meters", "40 meters", "20 meters", "15 meters", "10 meters", "6 meters", "2 meters"}},
    {"quality", {"excellent", "poor", "pretty good", "noisy", "better than expected", "spotty", "quite bad"}},
    {"region", {"Europe", "Japan", "South America", "the Pacific", "Africa", "the Caribbean", "Asia"}},
    {"net", {"evening", "traffic", "county", "ARES", "swap", "technical"}},
    {"antenna", {"dipole", "vertical", "three element yagi", "end fed wire", "loop", "ground plane"}},
    {"spot", {"attic", "back yard", "big oak tree", "roof", "garage", "old flag pole"}},
    {"weather", {"heavy rain", "high winds", "snow", "thunderstorms", "fog"}},
    {"name", {"Bob", "Mary", "Jim", "Carol", "Ed", "Sue", "Dave", "Linda", "Tom", "Ann", "Walt", "Pete"}},
};

// Subject strings for the configuration files' LOOK lists: no ordinary title
// holds any of them; a spam title holds one.
const char* const kSpamFirst[] = {
    "FREE",      "CHEAP",   "URGENT",   "INSTANT",   "AMAZING", "SECRET",  "EASY",     "HOT",     "GUARANTEED",
    "EXCLUSIVE", "MIRACLE", "BONUS",    "DISCOUNT",  "LUXURY",  "UNLIMITED", "RISK-FREE", "TOP",    "XXX",
    "QUICK",     "FAST",    "DOUBLE",   "WHOLESALE", "CLEARANCE", "VIP",    "EXTRA",
};
// With the 25 first words this gives 625 different subjects. Each configuration takes 500 of them
// without repeats, so together the two pools must keep giving at least that many pairs.
const char* const kSpamSecond[] = {
    "MONEY",  "PILLS",    "LOANS",   "PRIZE",  "WATCHES", "CREDIT",  "STOCKS",   "DEALS",  "OFFERS",
    "WINNINGS", "PROFITS", "SAVINGS", "DATING", "MEDS",    "CASINO",  "BITCOIN",  "CRUISE", "LOTTERY",
    "INCOME", "JOBS",     "GIFTS",   "BONDS",  "VACATION", "PHONES", "DIPLOMAS",
};

// The word list, in file order, with the marks and the layout of the file.
struct ListedWord {
  // The bare word, as it is put into texts, written to words.txt and checked against the
  // vocabulary.
  const char* word;
  // Carries the "%" marks or quotes a reader of the list has to strip: "%casino%", "pharmacy%" and
  // "\"act now\"" stand for the plain words.
  const char* written;  // how BADWORD.LST holds it; nullptr: as the word
  // Makes the list use both separators, commas and line ends; "xanax", for example, follows
  // "cialis" on one line.
  bool shares_line;     // written on the previous entry's line after ", "
};
// The order matters: Message::bad_word is an index into this table, and a --big-word-list-mb list
// keeps the entries before kFirstHugeWord and replaces the rest.
const ListedWord kListedWords[] = {
    {"casino", "%casino%", false},       {"Viagra", nullptr, false},         {"cialis", nullptr, false},
    {"xanax", nullptr, true},            {"jackpot", nullptr, false},        {"make money fast", nullptr, false},
    {"bitcoin", nullptr, false},         {"wire transfer", nullptr, false},  {"inheritance", nullptr, false},
    {"nigerian prince", nullptr, false}, {"pharmacy", "pharmacy%", false},   {"weight loss", nullptr, false},
    {"home based business", nullptr, false},  {"click here", nullptr, false},     {"unsubscribe", nullptr, false},
    {"free offer", nullptr, false},      {"limited offer", nullptr, false},  {"act now", "\"act now\"", false},
    {"risk free", nullptr, false},       {"no obligation", nullptr, false},  {"credit card", nullptr, false},
    {"mortgage", nullptr, false},        {"refinance", nullptr, true},       {"get rich", nullptr, false},
    {"pyramid scheme", nullptr, false},  {"chain letter", nullptr, false},   {"send cash", nullptr, false},
    {"bank account", nullptr, false},    {"PASSWORD", "%PASSWORD", false},   {"western union", nullptr, false},
    {"moneygram", nullptr, false},       {"gift card", nullptr, false},      {"dating site", nullptr, false},
    {"hot singles", nullptr, false},     {"miracle cure", nullptr, false},   {"diet pills", nullptr, false},
    {"penny stock", nullptr, false},     {"forex", nullptr, false},          {"binary options", nullptr, false},
    {"prize claim", nullptr, false},     {"lucky winner", nullptr, false},   {"warez", nullptr, false},
    {"keygen", nullptr, true},           {"torrent", nullptr, false},        {"oxycodone", nullptr, false},
    {"replica watches", nullptr, false}, {"cheap meds", nullptr, false},     {"earn $$$", nullptr, false},
    {"pirate radio", nullptr, false},    {"jammer", nullptr, false},
};
constexpr size_t kWordCount = sizeof(kListedWords) / sizeof(kListedWords[0]);
// tarvex_bench_floor stops reading a word list after 50 entries, and the split into 25 usual and
// 25 huge entries assumes this count as well.
static_assert(kWordCount == 50);

// -------------------------------------------------------------- small helpers

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// Changes ASCII letters only and ignores the locale, so the result has the same length and digits
// and punctuation stay as they are.
std::string UpperCase(std::string s) {
  for (char& c : s) c = Upper(c);
  return s;
}
std::string LowerCase(std::string s) {
  for (char& c : s) c = Lower(c);
  return s;
}

// Ends the process at once. Files written before the failure stay in place, so a tree is complete
// only after a run that returned 0.
[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "tarvex_bench_generate: %s\n", what.c_str());
  std::exit(1);
}

// Replaces an existing file. An empty view skips the loop and leaves a file of 0 bytes, which is
// how the empty texts are made.
void WriteFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Die(path + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take only part of a large buffer, so the loop continues from the bytes already
    // accepted; a call interrupted by a signal is simply repeated.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Die(path + ": " + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result is checked like that of
  // write.
  if (::close(fd) != 0) Die(path + ": " + std::strerror(errno));
}

// The pattern must contain exactly one conversion for an unsigned value, such as "BB%u.MSG" or
// "hold.%03u". Results are limited to 63 characters, far more than these names need.
std::string Format(const char* fmt, unsigned a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, a);
  return buf;
}

// ------------------------------------------------------------------- options

struct Options {
  std::string dir;
  // Includes the dummy record 1, so the default gives 65534 messages and leaves a single unused
  // number in the 16-bit range.
  uint32_t records = 65535;
  uint64_t seed = 1;
  bool lower_case = false;
  bool steady_state = false;
  // The other options still count in such a run: the world is generated in full from them, and the
  // configurations come out of its draws.
  bool configs_only = false;
  uint32_t big_text_mb = 0;
  uint32_t big_word_list_mb = 0;
  // Zero is a rate of its own: it selects prose and puts a listed word into no text, so "not
  // given" needs a value outside 0 to 1.
  double held_rate = -1;  // below 0: the usual one text in 200, word salad
};

// Accepts the text only if all of it was read. end == text catches an empty or non-numeric value
// and a character left at end catches "12x"; errno is cleared first because strtoull sets it on
// overflow but does not reset it on success.
uint64_t ParseNumber(const char* flag, const char* text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') Die(std::string("bad number for ") + flag + ": " + text);
  return v;
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Moves the loop's own index past the value, so the value is not taken for the next option.
    // The bound is tested before the move, so the message can still name the flag that lacks its
    // value.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) Die(std::string("missing value after ") + argv[i]);
      return argv[++i];
    };
    if (a == "--dir") {
      o.dir = value();
    } else if (a == "--records") {
      const uint64_t n = ParseNumber("--records", value());
      // Records 2..N carry ascending 16-bit message numbers from 1.
      if (n < 2 || n > 65536) Die("--records must be 2 to 65536");
      o.records = static_cast<uint32_t>(n);
    } else if (a == "--seed") {
      o.seed = ParseNumber("--seed", value());
    } else if (a == "--lower-case") {
      o.lower_case = true;
    } else if (a == "--steady-state") {
      o.steady_state = true;
    } else if (a == "--configs-only") {
      o.configs_only = true;
    } else if (a == "--big-text-mb") {
      const uint64_t mb = ParseNumber("--big-text-mb", value());
      if (mb > 4096) Die("--big-text-mb is at most 4096");
      o.big_text_mb = static_cast<uint32_t>(mb);
    } else if (a == "--big-word-list-mb") {
      const uint64_t mb = ParseNumber("--big-word-list-mb", value());
      if (mb > 4096) Die("--big-word-list-mb is at most 4096");
      o.big_word_list_mb = static_cast<uint32_t>(mb);
    } else if (a == "--held-rate") {
      const char* text = value();
      char* end = nullptr;
      errno = 0;
      const double rate = std::strtod(text, &end);
      // strtod also reads "nan". All comparisons with it are false, so the range is tested in the
      // negated form, which refuses it; rate < 0 || rate > 1 would let it through.
      if (errno != 0 || end == text || *end != '\0' || !(rate >= 0 && rate <= 1)) {
        Die(std::string("--held-rate must be a fraction from 0 to 1: ") + text);
      }
      o.held_rate = rate;
    } else if (a == "--help" || a == "-h") {
      std::printf(
          "usage: tarvex_bench_generate --dir DIR [--records N] [--seed S] [--lower-case]\n"
          "                             [--steady-state] [--big-text-mb M] [--big-word-list-mb M]\n"
          "                             [--held-rate R] [--configs-only]\n");
      std::exit(0);
    } else {
      Die("unknown option " + std::string(a));
    }
  }
  // Checked after the loop because the options may come in any order. --help leaves from inside
  // the loop and so needs no directory.
  if (o.dir.empty()) Die("--dir is required");
  return o;
}

// ------------------------------------------------------------------ the tree

struct Layout {
  // Made absolute because the paths built from it go into the parameter file and bench.env, whose
  // readers may run in another working directory.
  std::string dir;        // absolute, no trailing slash
  // The trailing slash is part of the value: names are appended directly here, and
  // tarvex_bench_floor does the same with PROG_DIR.
  std::string prog_dir;   // with trailing slash
  std::string mail_dir;   // with trailing slash
  std::string index;
  std::string parms;
  std::string badwords;
  const char* text_name;  // printf pattern for a message number
};

// Builds all paths and also creates the directories, so WriteFile can open files in them straight
// away. Directories that exist already are accepted, which --configs-only depends on; --lower-case
// must then match the existing tree, or a second set of directories appears beside it.
Layout MakeLayout(const Options& o) {
  Layout l;
  std::error_code ec;
  std::filesystem::create_directories(o.dir, ec);
  if (ec) Die(o.dir + ": " + ec.message());
  // Normalising resolves "." and ".." by text alone but keeps a final slash, which the loop below
  // removes: "out/../tree/" under /home becomes "/home/tree". A lone "/" is kept.
  l.dir = std::filesystem::absolute(o.dir).lexically_normal().string();
  while (l.dir.size() > 1 && l.dir.back() == '/') l.dir.pop_back();
  const bool lc = o.lower_case;
  l.prog_dir = l.dir + (lc ? "/tarvex/" : "/TARVEX/");
  l.mail_dir = l.dir + (lc ? "/mail/" : "/MAIL/");
  l.index = l.mail_dir + (lc ? "messages.dat" : "MESSAGES.DAT");
  l.parms = l.dir + (lc ? "/parms.bb" : "/PARMS.BB");
  l.badwords = l.prog_dir + (lc ? "badword.lst" : "BADWORD.LST");
  // Points to a string literal, so it stays valid when the layout is copied. The pattern goes
  // through Format here and through snprintf in tarvex_bench_floor.
  l.text_name = lc ? "bb%u.msg" : "BB%u.MSG";
  for (const std::string* d : {&l.prog_dir, &l.mail_dir}) {
    std::filesystem::create_directories(*d, ec);
    if (ec) Die(*d + ": " + ec.message());
  }
  return l;
}

// Gives a prefix, one digit and one to three letters, so 3 to 6 characters, which fits the index
// field for the sender. Nothing here prevents repeats; calls that must be distinct come from
// CallBook::Fresh.
std::string MakeCallSign(Rng& rng) {
  std::string call = rng.Pick(kCallPrefixes);
  call += static_cast<char>('0' + rng.Below(10));
  const uint32_t room = static_cast<uint32_t>(6 - call.size());
  const uint32_t letters = std::min<uint32_t>(room, rng.Chance(0.2) ? 2 : 3) - (rng.Chance(0.1) ? 1 : 0);
  for (uint32_t i = 0; i < std::max<uint32_t>(letters, 1); ++i) call += static_cast<char>('A' + rng.Below(26));
  return call;
}

// Distinct calls, never one inside another (the accepted-call test looks for
// an entry anywhere within the sender).
class CallBook {
 public:
  // Draws until a call fits beside all earlier ones, so the number of draws depends on what the
  // book holds already. Asking for calls in a different order changes everything drawn afterwards
  // from the same generator.
  std::string Fresh(Rng& rng) {
    for (;;) {
      std::string c = MakeCallSign(rng);
      if (Clashes(c)) continue;
      calls_.insert(c);
      return c;
    }
  }

 private:
  // Tests both directions, since a new call can contain an old one or lie within it: after K1AB,
  // neither K1ABC nor another K1AB is taken. Together with the search for an entry within a
  // sender, this means a sender from the book matches an accepted call from the book only if the
  // two are equal.
  bool Clashes(const std::string& c) const {
    for (const std::string& other : calls_) {
      if (other.find(c) != std::string::npos || c.find(other) != std::string::npos) return true;
    }
    return false;
  }
  std::set<std::string> calls_;
};

struct Message {
  uint16_t number = 0;
  // Up to 33 a message is examined, and an odd value there means it is held already; an even one
  // is waiting for the check. Above 33 it is passed over.
  uint8_t status = 0;
  std::string to_call;
  // At most ten characters, the width of its index field; the text's "To" line shows the same cut
  // form.
  std::string at_bbs;
  std::string sender;
  std::string sender_bbs;
  std::string sender_region;
  std::string title;
  // The kinds other than kNormal have fixed contents or no file, so MessageText is not called for
  // them and size, ctrl_z and bad_word have no effect.
  enum class Text { kNormal, kMissing, kEmpty, kOneByte } text = Text::kNormal;
  uint32_t size = 0;       // bytes of the text before a possible Ctrl-Z
  bool ctrl_z = false;     // the host's end-of-file byte after the text
  // Stays -1 for texts that are missing, empty or of one byte.
  int bad_word = -1;       // index into kListedWords, or -1
  bool all_caps = false;
  // Kept for the summary line only; the index holds the title but not this mark.
  bool spam_title = false;
};

struct Config {
  // Flat lists: entry i of block b is at b * 5 + i, so block 2 owns entries 10 to 14.
  std::vector<std::string> look_one, look_two, accept;  // 5 per block, 50 blocks
  // Empty means no restriction. As tarvex_bench_floor reads them, a final "%" asks for an exact
  // match, and otherwise the text may occur anywhere in the address.
  std::string left_addr, right_addr;
  // Messages with a higher number are still to be checked; 0 leaves all of them.
  double last_msg = 0;
};

constexpr int kBlocks = 50;
constexpr int kEntries = 5;

// The order is fixed by the two tables; MakeConfig shuffles a copy for each configuration.
std::vector<std::string> SpamSubjects() {
  std::vector<std::string> all;
  for (const char* a : kSpamFirst) {
    for (const char* b : kSpamSecond) all.push_back(std::string(a) + " " + b);
  }
  return all;
}

// Draws in a fixed order from the shared generator: the shuffle, the new calls, then the stations
// from the pool. The book is shared too, so the new calls clash with no sender, home BBS or call
// of another configuration.
Config MakeConfig(Rng& rng, const std::vector<std::string>& subjects, CallBook& book,
                  const std::vector<std::string>& pool, int accepted_from_pool) {
  Config c;
  std::vector<std::string> shuffled = subjects;
  // Fisher-Yates shuffle: position i is swapped with one from 0 to i, itself included, so all
  // orders can come up. Calling Below(i) instead would rule out an entry staying where it is.
  for (size_t i = shuffled.size() - 1; i > 0; --i) std::swap(shuffled[i], shuffled[rng.Below(i + 1)]);
  // Runs on through both subject lists, so look_one and look_two share no entry: 250 subjects go
  // to the first and 250 to the second, leaving 125 of the 625 unused.
  size_t next = 0;
  for (int i = 0; i < kBlocks * kEntries; ++i) c.look_one.push_back(shuffled[next++]);
  for (int i = 0; i < kBlocks * kEntries; ++i) c.look_two.push_back(shuffled[next++]);
  for (int i = 0; i < kBlocks * kEntries; ++i) c.accept.push_back(book.Fresh(rng));
  // A few stations the sysop trusts do post here: ranks 10 to 400 of the
  // senders, spread over the blocks.
  for (int i = 0; i < accepted_from_pool; ++i) {
    // The pool must have more than 400 entries. Two draws can hit the same slot or the same
    // station, so four is the most that get in, not a guaranteed number.
    c.accept[rng.Below(c.accept.size())] = pool[rng.Between(10, 400)];
  }
  return c;
}

// block counts from 0. The entries are separated by a blank and must not contain a double quote,
// since a reader takes the pieces between successive quotes.
std::string QuotedList(const std::vector<std::string>& entries, int block) {
  std::string s;
  for (int i = 0; i < kEntries; ++i) {
    if (i > 0) s += ' ';
    s += '"' + entries[static_cast<size_t>(block * kEntries + i)] + '"';
  }
  return s;
}

// The three header lines come first because tarvex_bench_floor looks for blocks only after it has
// seen all three; an empty address therefore still gets its line, ending right after the "=".
std::string ConfigText(const Config& c) {
  std::string t;
  auto line = [&](const std::string& l) { t += l + "\r\n"; };
  char number[64];
  // Prints the double without a decimal point or exponent, so number 65535 appears as "65535".
  std::snprintf(number, sizeof number, "%.0f", c.last_msg);
  line(std::string("last_msg = ") + number);
  line("left_addr =" + (c.left_addr.empty() ? "" : " " + c.left_addr));
  line("right_addr =" + (c.right_addr.empty() ? "" : " " + c.right_addr));
  for (int b = 0; b < kBlocks; ++b) {
    line("search");
    line("look_one = " + QuotedList(c.look_one, b));
    line("look_two = " + QuotedList(c.look_two, b));
    line("accept_call = " + QuotedList(c.accept, b));
  }
  line("end_search");
  return t;
}

// Entries from here on are huge in a --big-word-list-mb list.
constexpr size_t kFirstHugeWord = 25;

std::string BadWordFile(const Options& o) {
  std::string t;
  // A stream of its own, so a huge word list leaves the index, the messages and the texts as they
  // are without it.
  Rng rng(Mix(o.seed, 3));
  for (size_t i = 0; i < kWordCount; ++i) {
    const ListedWord& w = kListedWords[i];
    // The separator is written before each entry but the first, so an entry that shares a line
    // needs no look ahead from the one before it. Huge entries keep the same separators.
    if (i > 0) t += w.shares_line ? ", " : "\r\n";
    if (o.big_word_list_mb > 0 && i >= kFirstHugeWord) {
      // Longer than any text, it occurs in none, and matching it costs a
      // pass over every byte of every text.
      const size_t size = size_t{o.big_word_list_mb} * 1024 * 1024 / (kWordCount - kFirstHugeWord);
      std::string huge;
      while (huge.size() < size) huge += static_cast<char>('a' + rng.Below(26));
      t += huge;
      continue;
    }
    t += w.written != nullptr ? w.written : w.word;
  }
  t += "\r\n";
  return t;
}

// A listed word must never turn up in a text that was not given it: it may
// not lie inside a vocabulary word, and a word with blanks may not be made
// by two neighbouring vocabulary words.
void CheckWordsAgainstVocabulary() {
  // Gathered in upper case, as the listed words are below, so the check ignores case like the
  // search it protects.
  std::vector<std::string> vocab;
  for (const char* v : kVocabulary) vocab.push_back(UpperCase(v));
  for (const char* v : kPlaces) vocab.push_back(UpperCase(v));
  // The prose's words, taken apart at blanks and stripped of punctuation;
  // a slot's name is not text.
  auto words_of = [&](std::string_view phrase) {
    // Takes a phrase apart at blanks. The end of the phrase counts as a blank, and moving at one
    // past it ends the loop.
    for (size_t at = 0; at < phrase.size();) {
      size_t end = phrase.find(' ', at);
      if (end == std::string_view::npos) end = phrase.size();
      std::string_view w = phrase.substr(at, end - at);
      at = end + 1;
      while (!w.empty() && std::strchr(",.!?:;", w.back()) != nullptr) w.remove_suffix(1);
      // Skips a token that begins with a slot, with whatever punctuation follows it; the values
      // that can fill the slot are added separately below.
      if (w.empty() || w.front() == '{') continue;
      vocab.push_back(UpperCase(std::string(w)));
    }
  };
  for (const char* v : kSentences) words_of(v);
  for (const char* v : kHeldSentences) words_of(v);
  for (const char* v : kItems) words_of(v);
  for (const Slot& slot : kSlots) {
    for (const char* v : slot.values) words_of(v);
  }
  for (const ListedWord& lw : kListedWords) {
    const std::string w = UpperCase(lw.word);
    for (const std::string& v : vocab) {
      // Finds a listed word inside a longer one as well, since the search takes any run of letters
      // and not just whole words.
      if (v.find(w) != std::string::npos) Die("listed word \"" + w + "\" occurs in \"" + v + "\"");
    }
    std::vector<std::string> parts;
    for (size_t from = 0;;) {
      const size_t blank = w.find(' ', from);
      // At the last part blank is npos; the length is then larger than the rest of the string, and
      // substr stops at its end.
      parts.push_back(w.substr(from, blank - from));
      if (blank == std::string::npos) break;
      from = blank + 1;
    }
    // A word without blanks cannot arise across two words, so the test above was enough for it.
    if (parts.size() < 2) continue;
    const std::string& head = parts.front();
    const std::string& tail = parts.back();
    bool head_possible = false, tail_possible = false;
    for (const std::string& v : vocab) {
      // The first part may be the end of a longer word and the last part the start of one.
      // "contact" ends in ACT, so the listed "act now" would turn up in "contact now" if a
      // vocabulary word began with NOW; the parts between must be whole words.
      head_possible |= v.size() >= head.size() && v.compare(v.size() - head.size(), head.size(), head) == 0;
      tail_possible |= v.compare(0, tail.size(), tail) == 0;
    }
    // True for a two-word entry, which has no inner parts, so its head and tail alone decide.
    bool inner_possible = true;
    for (size_t i = 1; i + 1 < parts.size(); ++i) {
      inner_possible &= std::find(vocab.begin(), vocab.end(), parts[i]) != vocab.end();
    }
    if (head_possible && tail_possible && inner_possible) {
      // Only says that the parts exist, not that some text has them side by side. Since the
      // paragraphs draw words at random, the possibility alone is enough to refuse the pools.
      Die("listed word \"" + w + "\" can be made by neighbouring vocabulary words");
    }
  }
}

// Besides returning the size, it sets m.text for the special kinds and otherwise leaves it at
// kNormal. One draw chooses the kind: 0.3 % empty, 0.3 % of one byte, 0.4 % missing, 71 % of 1024
// to 2047 bytes, 18 % of 300 to 1023, and the remaining 10 % from the long tail.
uint32_t TextSize(Rng& rng, Message& m) {
  const double u = rng.Unit();
  if (u < 0.003) {
    m.text = Message::Text::kEmpty;
    return 0;
  }
  if (u < 0.006) {
    m.text = Message::Text::kOneByte;
    return 1;
  }
  if (u < 0.010) {
    m.text = Message::Text::kMissing;
    return 0;
  }
  if (u < 0.72) return rng.Between(1024, 2047);
  if (u < 0.90) return rng.Between(300, 1023);
  // The long tail: Pareto from 2 KB, a few past 32 KB, cut at 60 KB.
  const double x = 2048.0 * std::pow(1.0 - rng.Unit(), -1.0 / 1.5);
  // A draw of 0.875 gives 2048 * 0.125^(-2/3) = 2048 * 4 = 8192 bytes. One in 64 of the tail
  // passes 32 KB, about one text in 640. Because Unit stays below 1, the power is never taken of
  // 0, and the cut keeps the value well within 32 bits.
  return static_cast<uint32_t>(std::min(x, 61440.0));
}

std::string MakeTitle(Rng& rng, const std::vector<std::string>& spam, bool* is_spam) {
  *is_spam = rng.Chance(0.01);
  if (*is_spam) {
    const std::string& s = rng.Pick(spam);
    // All four forms keep the whole subject in one piece; one of them has it in lower case, so
    // only a comparison that ignores case finds them all.
    switch (rng.Below(4)) {
      case 0: return s + "!!!";
      case 1: return "Re: " + LowerCase(s);
      case 2: return s + " - " + rng.Pick(kPlaces);
      default: return "** " + s + " **";
    }
  }
  char buf[160];
  switch (rng.Below(12)) {
    case 0: std::snprintf(buf, sizeof buf, "FOR SALE: %s", rng.Pick(kItems)); break;
    case 1: std::snprintf(buf, sizeof buf, "Wanted: %s", rng.Pick(kItems)); break;
    case 2: std::snprintf(buf, sizeof buf, "DX NEWS %u/%02u", rng.Between(1, 52), rng.Between(0, 99)); break;
    case 3: std::snprintf(buf, sizeof buf, "ARRL Bulletin %u ARLB%03u", rng.Between(1, 60), rng.Between(1, 99)); break;
    case 4: std::snprintf(buf, sizeof buf, "KEPS %02u%03u", rng.Between(90, 99), rng.Between(1, 365)); break;
    case 5: std::snprintf(buf, sizeof buf, "%s net tonight 2000 local", rng.Pick(kPlaces)); break;
    case 6:
      std::snprintf(buf, sizeof buf, "Hamfest %s %s %u", rng.Pick(kPlaces), rng.Pick(kMonths), rng.Between(1, 28));
      break;
    case 7: std::snprintf(buf, sizeof buf, "Re: %s", rng.Pick(kTopics)); break;
    case 8: std::snprintf(buf, sizeof buf, "Propagation forecast %s %u", rng.Pick(kMonths), rng.Between(1, 28)); break;
    case 9: std::snprintf(buf, sizeof buf, "weather outlook for %s", rng.Pick(kPlaces)); break;
    case 10: std::snprintf(buf, sizeof buf, "%s", rng.Pick(kTopics)); break;
    default: std::snprintf(buf, sizeof buf, "QST de %s", rng.Pick(kPlaces)); break;
  }
  std::string t = buf;
  // Ordinary titles only; a spam title has returned by now and keeps the case its form gave it.
  if (rng.Chance(0.3)) t = UpperCase(t);
  // The index field for the title holds 128 characters.
  return t.substr(0, 128);
}

// Senders by rank: a few stations post most bulletins.
class SenderPicker {
 public:
  // Stores running totals of the weights 1 / rank^0.9, with ranks from 1. n must be at least 1,
  // because Pick reads the last total.
  explicit SenderPicker(size_t n) {
    double total = 0;
    for (size_t i = 0; i < n; ++i) {
      total += 1.0 / std::pow(static_cast<double>(i) + 1.0, 0.9);
      cumulative_.push_back(total);
    }
  }
  size_t Pick(Rng& rng) const {
    const double x = rng.Unit() * cumulative_.back();
    // Finds the first running total that reaches x. With totals 1 and 1.54 for the first two
    // senders, x = 0.7 picks index 0 and x = 1.2 picks index 1. x does not exceed the last total,
    // so the result is a valid index.
    return static_cast<size_t>(std::lower_bound(cumulative_.begin(), cumulative_.end(), x) - cumulative_.begin());
  }

 private:
  std::vector<double> cumulative_;
};

std::string Cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

struct World {
  // This list and the two after it are parallel: one index gives a sender's call, home BBS and
  // region.
  std::vector<std::string> senders;        // by rank
  std::vector<std::string> sender_bbs;     // home BBS of each sender
  std::vector<std::string> sender_region;  // and its region
  std::vector<Config> configs;             // hold.001 .. hold.003
  // Element r is record r + 2 of the index, since record 1 is the dummy and records count from 1;
  // main and IndexFile both depend on this.
  std::vector<Message> messages;           // records 2..N, oldest first
};

// Decides everything about the tree but the text bodies and the filler bytes, without writing a
// file. Nearly all of it comes from one stream, so the order of the steps is part of the result: a
// new draw anywhere changes all that follows it.
World MakeWorld(const Options& o) {
  World w;
  Rng rng(Mix(o.seed, 1));
  // One book for the 120 home BBSs, the 3000 senders and the accepted calls, so no call among them
  // lies within another and a match by accident cannot occur.
  CallBook book;
  std::vector<std::string> bbs_calls;
  std::vector<std::string> bbs_regions;
  for (int i = 0; i < 120; ++i) {
    bbs_calls.push_back(book.Fresh(rng));
    bbs_regions.push_back(rng.Pick(kRegions));
  }
  for (int i = 0; i < 3000; ++i) {
    w.senders.push_back(book.Fresh(rng));
    const uint32_t home = rng.Below(bbs_calls.size());
    w.sender_bbs.push_back(bbs_calls[home]);
    w.sender_region.push_back(bbs_regions[home]);
  }
  const std::vector<std::string> subjects = SpamSubjects();
  // All three draw from the same 625 subjects, 500 each, so any two configurations share at least
  // 375.
  for (int i = 0; i < 3; ++i) w.configs.push_back(MakeConfig(rng, subjects, book, w.senders, 4));
  // The first configuration keeps both addresses empty and looks at all messages. This one takes
  // only those addressed to exactly "ALL", and the next those whose second address contains "WW".
  w.configs[1].left_addr = "ALL%";
  w.configs[2].right_addr = "WW";

  // Spam titles use hold.001's subject strings, so that file holds by title.
  std::vector<std::string> spam = w.configs[0].look_one;
  spam.insert(spam.end(), w.configs[0].look_two.begin(), w.configs[0].look_two.end());

  const SenderPicker picker(w.senders.size());
  // Separate stream for --held-rate; drawing from rng instead would move the statuses, senders and
  // sizes of all later messages.
  Rng held_rng(Mix(o.seed, 4));
  const uint32_t messages = o.records - 1;
  // With 1000 records there are 999 messages, so 64,536 of the numbers up to 65,535 can be left
  // out.
  uint32_t spare = 65535 - messages;  // numbers that may be skipped
  // Uses up to half of the spare numbers before the first message: 1000 records start somewhere
  // from 1 to 32,269. With nothing to spare, as at 65,536 records, the numbering starts at 1
  // without a draw.
  uint32_t number = 1 + (spare > 0 ? rng.Below(spare / 2 + 1) : 0);
  // From here on, the current number plus the messages to come plus spare is fixed, so the last
  // number cannot pass 65,535 and the cast to 16 bits below loses nothing.
  spare -= number - 1;
  for (uint32_t i = 0; i < messages; ++i) {
    if (i > 0) {
      number += 1;
      // Killed and expired messages leave gaps in the numbering.
      if (spare > 0 && rng.Chance(0.15)) {
        // Limited to what is left, so that spare, which is unsigned, does not wrap below 0.
        const uint32_t skip = std::min(spare, rng.Between(1, 4));
        number += skip;
        spare -= skip;
      }
    }
    Message m;
    m.number = static_cast<uint16_t>(number);
    // Splits the messages into 2 % outside the examined range, 1 % held already and 97 % waiting.
    // The values sit on both sides of the limit: 33 is the highest that is examined and 34 the
    // first that is not.
    const double s = rng.Unit();
    if (s < 0.02) {
      static const uint8_t kOutside[] = {34, 40, 64, 128, 200, 255};
      m.status = rng.Pick(kOutside);
    } else if (s < 0.03) {
      static const uint8_t kHeld[] = {1, 3, 9, 33};
      m.status = rng.Pick(kHeld);
    } else {
      static const uint8_t kWaiting[] = {0, 0, 0, 0, 0, 2, 2, 4, 8, 16, 32};
      m.status = rng.Pick(kWaiting);
    }
    const size_t who = picker.Pick(rng);
    m.sender = w.senders[who];
    m.sender_bbs = w.sender_bbs[who];
    m.sender_region = w.sender_region[who];
    // A quarter of the messages are personal, addressed to another draw from the senders, which
    // may be the same station; the rest go to a bulletin address.
    if (rng.Chance(0.25)) {
      const size_t to = picker.Pick(rng);
      m.to_call = w.senders[to];
      // The index field takes ten characters, so a long call leaves little of the region: "KA1ABC"
      // in "#WWA.WA.USA.NOAM" becomes "KA1ABC.#WW".
      m.at_bbs = Cut(w.sender_bbs[to] + "." + w.sender_region[to], 10);
    } else {
      m.to_call = rng.Pick(kBulletinTo);
      m.at_bbs = rng.Chance(0.15) ? Cut(rng.Pick(kRegions), 10) : rng.Pick(kBulletinAt);
    }
    m.title = MakeTitle(rng, spam, &m.spam_title);
    m.size = TextSize(rng, m);
    // The chance is drawn for normal texts only, because && stops before it for the others.
    m.ctrl_z = m.text == Message::Text::kNormal && rng.Chance(0.3);
    if (m.text == Message::Text::kNormal) {
      // The usual draw is made whatever the rate, and a rate of its own
      // draws from a stream of its own, so that the rest of the tree stays
      // as the seed gives it.
      if (rng.Chance(1.0 / 200)) m.bad_word = static_cast<int>(rng.Below(kWordCount));
      if (o.held_rate >= 0) {
        // Replaces the usual result either way, so at rate 0 the words given by the draw above are
        // taken out again.
        m.bad_word = held_rng.Chance(o.held_rate) ? static_cast<int>(held_rng.Below(kWordCount)) : -1;
      }
    }
    m.all_caps = rng.Chance(0.25);
    w.messages.push_back(std::move(m));
  }
  // Done after the loop, so the other messages stay as they are without the option, and before the
  // steady-state count, which has to see the changed status.
  if (o.big_text_mb > 0) {
    Message& newest = w.messages.back();
    // An even status within the range, so the message is not skipped as held or outside; together
    // with the new sender and the empty addresses of hold.001 this makes sure its text is read
    // there.
    newest.status = 0;
    newest.sender = book.Fresh(rng);  // never an accepted call
    newest.text = Message::Text::kNormal;
    newest.bad_word = -1;
    newest.ctrl_z = false;
    newest.size = o.big_text_mb * 1024u * 1024u;
  }

  double last_msg = 0;
  if (o.steady_state) {
    uint32_t examinable = 0;
    for (auto it = w.messages.rbegin(); it != w.messages.rend(); ++it) {
      // Counts as the examining loop does: a message held already is examined too, and only a
      // status over 33 leaves it out.
      if (it->status > 33) continue;
      // The test for a new message is strictly "number greater than last_msg", so the number of
      // the 101st from the end leaves exactly 100. If there are fewer than 101 examinable
      // messages, last_msg stays 0 and all remain to be checked.
      if (++examinable == kSteadyUnchecked + 1) {
        last_msg = it->number;
        break;
      }
    }
  }
  for (Config& c : w.configs) c.last_msg = last_msg;
  return w;
}

// Returns the whole file as one string. The filler has its own stream, so the meaningful fields do
// not depend on how many filler bytes are drawn.
std::string IndexFile(const Options& o, const World& w) {
  std::string index(size_t{o.records} * kRecordSize, '\0');
  Rng fill(Mix(o.seed, 2));
  // Record 1: the host's own, never examined.
  for (size_t i = 0; i < kRecordSize; ++i) index[i] = static_cast<char>(fill.Below(256));
  // A status over 33 keeps the dummy out for any reader that looks at it; the random filler could
  // have put an ordinary status there.
  index[3] = static_cast<char>(255);
  for (size_t r = 0; r < w.messages.size(); ++r) {
    const Message& m = w.messages[r];
    // Record 1 takes the first 272 bytes, so message 0 starts at byte 272.
    char* rec = &index[(r + 1) * kRecordSize];
    // Bytes the program does not interpret carry whatever the host keeps
    // there (dates, sizes, flags): arbitrary but fixed.
    for (size_t i = 0; i < kRecordSize; i += 8) {
      // Fills eight bytes a draw, 34 draws for a record. This has to come before the fields are
      // written, since it covers the whole record and would overwrite them.
      const uint64_t v = fill.Next();
      std::memcpy(rec + i, &v, std::min<size_t>(8, kRecordSize - i));
    }
    // Low byte first: number 1000 is stored as E8 03.
    rec[0] = static_cast<char>(m.number & 0xFF);
    rec[1] = static_cast<char>(m.number >> 8);
    rec[3] = static_cast<char>(m.status);
    // Writes a length byte and then the characters, cut to the field's width. The bytes after a
    // short value keep their filler, so a reader must go by the length and not look for an end
    // mark.
    auto field = [&](size_t len_at, size_t width, const std::string& v) {
      const size_t n = std::min(v.size(), width);
      rec[len_at] = static_cast<char>(n);
      std::memcpy(rec + len_at + 1, v.data(), n);
    };
    field(9, 6, m.to_call);
    field(16, 10, m.at_bbs);
    field(60, 6, m.sender);
    rec[142] = static_cast<char>(m.status % 2 != 0 ? 139 : 0);
    field(143, 128, m.title);
  }
  return index;
}

// ---------------------------------------------------------- message texts

class TextWriter {
 public:
  // Keeps a reference, so the generator must outlive the writer. MessageText draws from the same
  // one between calls, and the order of calls is therefore part of the text.
  explicit TextWriter(Rng& rng, bool all_caps) : rng_(rng), all_caps_(all_caps) {}

  // Ends an unfinished wrapped line first, so the text stays in order. The line given is written
  // as it is, without wrapping.
  void Line(const std::string& l) {
    Flush();
    text_ += l;
    text_ += "\r\n";
  }
  void Blank() { Line(""); }

  // A paragraph of sentences, wrapped near 72 columns.
  void Paragraph(int sentences) {
    for (int s = 0; s < sentences; ++s) {
      const uint32_t words = rng_.Between(5, 16);
      for (uint32_t i = 0; i < words; ++i) {
        std::string word = rng_.Pick(kVocabulary);
        if (i == 0) word[0] = Upper(word[0]);
        if (rng_.Chance(0.01)) word = rng_.Pick(kPlaces);
        if (rng_.Chance(0.01)) word = Format("%u", rng_.Between(2, 2000));
        if (i + 1 == words) {
          static const char* const kEnds[] = {".", ".", ".", ".", "!", "?"};
          word += rng_.Pick(kEnds);
        } else if (rng_.Chance(0.06)) {
          word += ",";
        }
        Word(word);
      }
    }
    Flush();
  }

  // A paragraph of sentences from the templates, wrapped the same way. The
  // held sentence, when one is given, comes in as the text's sentence
  // number `held_at` (counted from 0), or not at all in a shorter text.
  void Prose(int sentences) {
    for (int s = 0; s < sentences; ++s) {
      // Compares with the count of template sentences over all paragraphs so far, not just this
      // one. Clearing the held words afterwards makes sure they go in once.
      if (!held_.empty() && sentences_ == held_at_) {
        for (const std::string& w : held_) Word(w);
        held_.clear();
      }
      for (const std::string& w : Fill(rng_, rng_.Pick(kSentences), {})) Word(w);
      ++sentences_;
    }
    Flush();
  }
  // Has to be called before Prose has written sentence number `at`; the count only grows, so a
  // position already passed is not met again.
  void Hold(std::vector<std::string> sentence, uint32_t at) {
    held_ = std::move(sentence);
    held_at_ = at;
  }

  // The words of a template with its slots filled; `word` fills {word} and
  // stays one piece, so that a line break never splits it.
  static std::vector<std::string> Fill(Rng& rng, std::string_view tmpl, std::string_view word) {
    std::vector<std::string> words;
    auto split = [&](const std::string& s) {
      // Running to at == size() is harmless, as an empty piece is not added; the same test drops
      // doubled blanks.
      for (size_t at = 0; at <= s.size();) {
        size_t end = s.find(' ', at);
        if (end == std::string::npos) end = s.size();
        if (end > at) words.push_back(s.substr(at, end - at));
        at = end + 1;
      }
    };
    for (size_t at = 0; at < tmpl.size();) {
      size_t end = tmpl.find(' ', at);
      if (end == std::string_view::npos) end = tmpl.size();
      const std::string_view token = tmpl.substr(at, end - at);
      at = end + 1;
      // A token holds at most one slot, and the slot's name contains no blank, since tokens end at
      // blanks.
      const size_t open = token.find('{');
      if (open == std::string_view::npos) {
        words.emplace_back(token);
        continue;
      }
      const size_t close = token.find('}', open);
      const std::string_view name = token.substr(open + 1, close - open - 1);
      // Keeps punctuation that touches the slot: "{item}," filled with "Ten-Tec Argonaut" gives
      // "Ten-Tec" and "Argonaut,".
      const std::string before(token.substr(0, open)), after(token.substr(close + 1));
      if (name == "word") {
        // Not split at its blanks: "make money fast" with a line end inside would no longer be the
        // listed word, and neither MessageText nor the search would find it.
        words.push_back(before + std::string(word) + after);
        continue;
      }
      std::string value;
      if (name == "place") {
        value = rng.Pick(kPlaces);
      } else if (name == "item") {
        value = rng.Pick(kItems);
      } else if (name == "call") {
        // Comes straight from MakeCallSign and is not entered in the CallBook, so it may repeat a
        // sender's call; it appears in the text only, where calls are not compared.
        value = MakeCallSign(rng);
      } else if (name == "count") {
        value = Format("%u", rng.Between(2, 40));
      } else {
        const Slot* slot = nullptr;
        for (const Slot& candidate : kSlots) {
          if (name == candidate.name) slot = &candidate;
        }
        // A misspelt slot in a template ends the run when that sentence is first drawn, so it may
        // not show in a small tree.
        if (slot == nullptr) Die("no slot {" + std::string(name) + "}");
        value = rng.Pick(slot->values);
      }
      split(before + value + after);
    }
    // Needed for templates that open with a slot: "{group} will meet" filled with "the club"
    // starts with a small letter otherwise.
    if (!words.empty() && !words.front().empty()) words.front()[0] = Upper(words.front()[0]);
    return words;
  }

  // Leaves out the line end still due for an unfinished line; right after Line, Blank or a whole
  // paragraph nothing is pending and the figure is exact.
  size_t size() const { return text_.size() + line_.size(); }
  // Moves the text out, so it is the last call on a writer. The capitals are applied here to the
  // headers and the body at once, which is why MessageText looks for the upper-case form of a
  // placed word.
  std::string Take() {
    Flush();
    if (all_caps_) text_ = UpperCase(std::move(text_));
    return std::move(text_);
  }

 private:
  void Word(const std::string& w) {
    // The blank before the word counts: a line of 66 takes a word of 5 and reaches 72, while a
    // word of 6 starts a new line. A word longer than 72 is not split and gets a line of its own.
    if (!line_.empty() && line_.size() + 1 + w.size() > 72) Flush();
    if (!line_.empty()) line_ += ' ';
    line_ += w;
  }
  void Flush() {
    // Does nothing when no line is pending, so Blank after a finished paragraph adds one empty
    // line and not two.
    if (line_.empty()) return;
    text_ += line_;
    text_ += "\r\n";
    line_.clear();
  }

  Rng& rng_;
  bool all_caps_;
  std::string text_;
  std::string line_;
  std::vector<std::string> held_;
  uint32_t held_at_ = 0;
  uint32_t sentences_ = 0;
};

// The word in one of four letter cases.
std::string CaseVariant(Rng& rng, std::string word) {
  // Case 0 keeps the spelling of the table, "Viagra" or "PASSWORD" for instance; the others give
  // all capitals, all small letters, or a capital at the start only.
  switch (rng.Below(4)) {
    case 0: break;
    case 1: word = UpperCase(word); break;
    case 2: word = LowerCase(word); break;
    default: word = LowerCase(word), word[0] = Upper(word[0]); break;
  }
  return word;
}

std::string Route(const std::string& bbs, const std::string& region) { return bbs + "." + region; }

std::string MessageText(const Options& o, const Message& m, size_t record) {
  // Each text has its own stream, chosen by its record number, so its body does not depend on the
  // texts before it. The 1000 keeps these salts apart from 1 to 4, which serve the other streams.
  Rng rng(Mix(o.seed, 1000 + record));
  TextWriter w(rng, m.all_caps);
  // Forwarding headers, newest hop first.
  const uint32_t hops = rng.Between(1, 4);
  for (uint32_t h = 0; h < hops; ++h) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "R:%02u%02u%02u/%02u%02uZ @:%s #:%u [%s] $:%u_%s", rng.Between(90, 99),
                  rng.Between(1, 12), rng.Between(1, 28), rng.Between(0, 23), rng.Between(0, 59),
                  Route(m.sender_bbs, m.sender_region).c_str(), rng.Between(1000, 60000), rng.Pick(kPlaces),
                  m.number, m.sender.c_str());
    w.Line(buf);
  }
  w.Blank();
  w.Line("From: " + m.sender + "@" + Route(m.sender_bbs, m.sender_region));
  w.Line("To  : " + m.to_call + "@" + m.at_bbs);
  w.Blank();
  // The number of bytes without the Ctrl-Z; the steps below build, cut and patch the text to this
  // length.
  const size_t target = m.size;
  // Past 256 KB the text repeats one 64 KB stretch: the content does not
  // matter there, only the size.
  const size_t build = std::min<size_t>(target, 256 * 1024);
  const bool prose = o.held_rate >= 0;
  std::string placed;  // the listed word as a prose text holds it
  if (prose && m.bad_word >= 0) {
    placed = CaseVariant(rng, kListedWords[m.bad_word].word);
    // A sentence takes some 75 bytes: one of the first three quarters or so.
    const size_t body = build > w.size() ? build - w.size() : 0;
    // The position counts sentences: a body of 1500 bytes holds some 20, and the word's sentence
    // becomes one of the first 15, so it is usually reached before the cut. The max keeps Below
    // from dividing by zero in a very short body.
    w.Hold(TextWriter::Fill(rng, rng.Pick(kHeldSentences), placed),
           rng.Below(std::max<size_t>(1, body / 100)));
  }
  // Adds whole paragraphs and so usually runs past the wanted size; the resize further down makes
  // it exact.
  while (w.size() < build) {
    if (prose) {
      w.Prose(static_cast<int>(rng.Between(2, 6)));
    } else {
      w.Paragraph(static_cast<int>(rng.Between(2, 6)));
    }
    w.Blank();
  }
  w.Line("73 de " + m.sender);
  std::string text = w.Take();
  // Cuts wherever the size falls, even inside a word or, in a text of some 300 bytes, inside the
  // header lines. This cut can remove the held sentence, so its place is checked afterwards.
  if (text.size() > build) text.resize(build);
  // Ordinary sizes end at 60 KB, so only a --big-text-mb text comes here. The last copy is
  // shortened to meet the size exactly.
  if (target > build) {
    const std::string piece = text.substr(0, std::min<size_t>(text.size(), 64 * 1024));
    while (text.size() < target) text.append(piece, 0, std::min(piece.size(), target - text.size()));
  }
  bool in_place = false;
  if (!placed.empty()) {
    // Cut off or never reached in a short text, it is put in as below.
    const std::string form = m.all_caps ? UpperCase(placed) : placed;
    const size_t at = text.find(form);
    in_place = at != std::string::npos && at + form.size() < text.size();  // the last byte is not searched
  }
  // The ordinary way in for trees without --held-rate, and the second chance for prose. It runs
  // after Take, so in a text of capitals the word keeps the case it was drawn in.
  if (m.bad_word >= 0 && !in_place && text.size() > 80) {
    // In one of four letter cases, at a blank well inside the searched part.
    const std::string word = placed.empty() ? CaseVariant(rng, kListedWords[m.bad_word].word) : placed;
    // Keeps the word clear of the end: put in after a blank below this limit, it ends at least two
    // bytes before the last one, which is not searched. The size test above keeps the difference
    // positive, the longest listed word being 19 characters.
    const size_t limit = text.size() - word.size() - 2;
    size_t at = text.find(' ', rng.Below(limit));
    // When no blank follows the drawn position within the limit, the first blank of the text is
    // used instead.
    if (at == std::string::npos || at >= limit) at = text.find(' ');
    if (at != std::string::npos && at < limit) {
      // The text already has a blank before this point, and the one added behind the word
      // separates it from what follows. The resize after it drops the bytes pushed over the end,
      // so the size stays as drawn.
      text.insert(at + 1, word + " ");
      text.resize(target);
    }
  }
  // Added on top of the wanted size, so the file is one byte longer. The byte left unsearched is
  // then the Ctrl-Z, and the whole text before it is searched.
  if (m.ctrl_z) text += '\x1a';
  return text;
}

struct Tally {
  // files counts the texts written, among them the empty and one-byte ones but not the missing.
  // with_word counts normal texts that were to get a word.
  uint64_t files = 0, bytes = 0, missing = 0, empty = 0, one_byte = 0, over_limit = 0, with_word = 0;
  // Counted over all messages, those without a text file included.
  uint64_t spam_titles = 0, accepted = 0, outside = 0, already_held = 0;
};

// Looks for the entry within the sender, not the other way round, as the accepted-call test of
// tarvex_bench_floor does.
bool IsAccepted(const std::string& sender, const Config& c) {
  for (const std::string& a : c.accept) {
    if (sender.find(a) != std::string::npos) return true;
  }
  return false;
}

// Gives the KEY='value' form that a shell can source and that EnvValue in tarvex_bench_floor takes
// apart.
std::string ShellQuote(const std::string& s) { return "'" + s + "'"; }

void WriteParms(const Layout& l, const Options& o) {
  std::string sign = o.lower_case ? "w6bbs" : "W6BBS";
  // Checks the length here because a path cut by its reader would name another place without any
  // error. With the blank after the "=" counted, a path of 59 characters passes and one of 60 ends
  // the run.
  auto checked = [&](const std::string& v) {
    // The host's value is cut at 60 characters after the "=".
    if (v.size() + 1 > kParmsValueLimit) Die("path too long for the host parameter file: " + v);
    return v;
  };
  std::string t;
  t += "; Host parameters\r\n";
  t += "HOST_NAME = Bench BBS\r\n";
  t += "PORTS = 2\r\n";
  t += ";TARVEX_DIR = " + checked(l.prog_dir) + "\r\n";
  t += "BB_SIGN = " + sign + "\r\n";
  t += "MAX_USERS = 20\r\n";
  t += "MSG_FILE = " + checked(l.index) + "\r\n";
  t += "MSG_DIR = " + checked(l.mail_dir) + "\r\n";
  t += "FWD_FILE = FORWARD.BB\r\n";
  WriteFile(l.parms, t);
}

}  // namespace

// The pools are checked before anything is created, then the directories are made and the whole
// world is drawn in memory. Files follow in order: configurations, parameters, word lists, index,
// texts, and bench.env last, so on a fresh directory its presence means that all the others were
// written.
int main(int argc, char** argv) {
  const Options o = ParseOptions(argc, argv);
  CheckWordsAgainstVocabulary();
  const Layout l = MakeLayout(o);
  const World w = MakeWorld(o);

  for (size_t i = 0; i < w.configs.size(); ++i) {
    WriteFile(l.prog_dir + Format("hold.%03u", static_cast<unsigned>(i + 1)), ConfigText(w.configs[i]));
  }
  // Stops only here, after the full draw, because the subjects, calls and last_msg all come out of
  // the same sequence as in a complete run. The texts, the index and bench.env of the tree are
  // left alone.
  if (o.configs_only) {
    std::printf("configuration files written in %s (last_msg %.0f)\n", l.prog_dir.c_str(), w.configs[0].last_msg);
    return 0;
  }

  WriteParms(l, o);
  WriteFile(l.badwords, BadWordFile(o));
  std::string words;
  for (size_t i = 0; i < kWordCount; ++i) {
    // With a huge list only the first 25 words are still in BADWORD.LST, and words.txt has to name
    // the same ones.
    if (o.big_word_list_mb == 0 || i < kFirstHugeWord) words += std::string(kListedWords[i].word) + "\n";
  }
  WriteFile(l.dir + "/words.txt", words);
  WriteFile(l.index, IndexFile(o, w));

  Tally t;
  std::string absent;
  for (size_t r = 0; r < w.messages.size(); ++r) {
    const Message& m = w.messages[r];
    const std::string name = Format(l.text_name, m.number);
    t.spam_titles += m.spam_title;
    // Goes by hold.001 alone; the other two configurations accept different calls.
    t.accepted += IsAccepted(m.sender, w.configs[0]);
    t.outside += m.status > 33;
    // Held means odd within the examined range; an odd status over 33, such as 255, counts as
    // outside and not here.
    t.already_held += m.status <= 33 && m.status % 2 != 0;
    switch (m.text) {
      case Message::Text::kMissing:
        ++t.missing;
        // The program creates a missing text under the name it forms.
        absent += l.mail_dir + Format("BB%u.MSG", m.number) + "\n";
        // In an upper-case tree both names are the same and the line appears twice; with
        // --lower-case they differ.
        absent += l.mail_dir + name + "\n";
        // Goes on with the next message and not just past the switch, so a missing text is not
        // added to the files.
        continue;
      case Message::Text::kEmpty:
        ++t.empty;
        WriteFile(l.mail_dir + name, "");
        break;
      case Message::Text::kOneByte:
        ++t.one_byte;
        // The single byte is a Ctrl-Z, so the file holds an end mark and no text at all.
        WriteFile(l.mail_dir + name, "\x1a");
        break;
      case Message::Text::kNormal: {
        // Passes the record number counted from 1, the dummy included; it picks the text's random
        // stream, so another base would change all bodies.
        const std::string text = MessageText(o, m, r + 2);
        WriteFile(l.mail_dir + name, text);
        t.bytes += text.size();
        // Uses the length as written, with the Ctrl-Z, so a text of 32,767 bytes plus that mark
        // counts as over the limit.
        t.over_limit += text.size() > 32767;
        t.with_word += m.bad_word >= 0;
        break;
      }
    }
    ++t.files;
  }
  // Written even if no text is missing, so the path given in bench.env exists.
  WriteFile(l.dir + "/absent.txt", absent);

  std::string env;
  env += "TREE_DIR=" + ShellQuote(l.dir) + "\n";
  env += "PROG_DIR=" + ShellQuote(l.prog_dir) + "\n";
  env += "MAIL_DIR=" + ShellQuote(l.mail_dir) + "\n";
  env += "INDEX=" + ShellQuote(l.index) + "\n";
  env += "BADWORDS=" + ShellQuote(l.badwords) + "\n";
  // The printf pattern itself, "BB%u.MSG" or its lower-case form; the reader fills in the message
  // number, which spares it a search for the right case.
  env += "TEXT_NAME=" + ShellQuote(l.text_name) + "\n";
  env += "WORDS=" + ShellQuote(l.dir + "/words.txt") + "\n";
  env += "ABSENT=" + ShellQuote(l.dir + "/absent.txt") + "\n";
  WriteFile(l.dir + "/bench.env", env);

  // uint64_t is unsigned long on some platforms and unsigned long long on others; the cast makes
  // it fit %llu on both.
  auto u = [](uint64_t v) { return static_cast<unsigned long long>(v); };
  std::printf("%s: %u records, %llu texts of %.1f MB (missing %llu, empty %llu, 1 byte %llu, over 32767 bytes %llu), "
              "%llu with a listed word, %llu spam titles, status over 33 %llu, already held %llu, from accepted "
              "senders %llu\n",
              l.dir.c_str(), o.records, u(t.files), static_cast<double>(t.bytes) / 1e6, u(t.missing), u(t.empty),
              u(t.one_byte), u(t.over_limit), u(t.with_word), u(t.spam_titles), u(t.outside), u(t.already_held),
              u(t.accepted));
  return 0;
}
