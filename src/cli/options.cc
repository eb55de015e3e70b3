/*
 * Turns the words of the command line into Options in one pass, driven by a constexpr table with a
 * row per option. For each word that begins with "-", ParseCommandLine finds the row, takes the
 * next word as its value when the row asks for one, and lets the row's function check and store
 * it. Whether options suit the mode is judged after the pass, since the mode may stand last on the
 * line. Refusals gather in two strings of different rank: a word that cannot be taken outranks
 * help and version, and these outrank options that do not fit together.
 */
#include "cli/options.h"

#include <optional>
#include <string_view>

#include "rules/shown_text.h"
#include "scan/text_search_pool.h"

namespace tarvex {
namespace {

// A mode as one bit of a mask, by its place in the enum: kRun is 1, kCheck 2, kDryRun 4, kExplain
// 8 and kTest 16.
constexpr unsigned Bit(Mode m) { return 1u << static_cast<unsigned>(m); }
// 31 in all. Help and version are left out, because a line that asks for them returns before
// CheckFit looks at a mask.
constexpr unsigned kEveryMode =
    Bit(Mode::kRun) | Bit(Mode::kCheck) | Bit(Mode::kDryRun) | Bit(Mode::kExplain) | Bit(Mode::kTest);

// Digits alone: no sign, no space, no empty text; leading zeros pass. The limit of nine digits
// keeps std::stoi and std::stoul from throwing on a value out of range, since 999999999 still fits
// a 32-bit int. Callers must therefore ask this first and convert afterwards.
bool IsNumber(const std::string& v) {
  if (v.empty() || v.size() > 9) return false;
  for (const char c : v) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A row is of one of two kinds. An option that chooses a mode has it in sets_mode and 0 in modes;
// one that goes with modes has kRun in sets_mode and a mask in modes. CheckFit tells them apart by
// sets_mode.
struct OptionRule {
  std::string_view short_name;  // empty when none
  std::string_view long_name;
  // What the value is, for the messages; empty for an option without one.
  std::string_view value;
  Mode sets_mode;  // kRun: the option chooses no mode
  unsigned modes;  // those it goes with, for an option that chooses none
  // False when the value is not one the option takes.
  bool (*apply)(Options& options, const std::string& value);
};

// The row's address serves as the option's identity (see Given), so both spellings of an option
// must share one row. -h, --help and --version have no row: the parser takes them before it looks
// here.
constexpr OptionRule kOptions[] = {
    {"", "--check", "", Mode::kCheck, 0, [](Options&, const std::string&) { return true; }},
    {"", "--dry-run", "", Mode::kDryRun, 0, [](Options&, const std::string&) { return true; }},
    {"", "--explain", "a message number N", Mode::kExplain, 0,
     [](Options& o, const std::string& v) {
       // Stored before it is checked. That does no harm, because a refused line returns fresh
       // Options without this field.
       o.explain_number = v;
       return IsNumber(v) && std::stoul(v) <= 65535;
     }},
    {"", "--test", "", Mode::kTest, 0, [](Options&, const std::string&) { return true; }},
    {"", "--since", "a message number N", Mode::kRun, Bit(Mode::kDryRun) | Bit(Mode::kExplain),
     [](Options& o, const std::string& v) {
       // The bound comes before the cast to 16 bits, which would turn 65536 into 0 without a word.
       if (!IsNumber(v) || std::stoul(v) > 65535) return false;
       o.settings.examined_since = static_cast<uint16_t>(std::stoul(v));
       return true;
     }},
    {"-q", "--quiet", "", Mode::kRun, Bit(Mode::kCheck),
     [](Options& o, const std::string&) {
       o.quiet = true;
       return true;
     }},
    {"", "--json", "", Mode::kRun, Bit(Mode::kCheck) | Bit(Mode::kDryRun) | Bit(Mode::kExplain) | Bit(Mode::kTest),
     [](Options& o, const std::string&) {
       o.json = true;
       return true;
     }},
    {"-C", "--directory", "a directory DIR", Mode::kRun, kEveryMode,
     [](Options& o, const std::string& v) {
       o.directory = v;
       return !v.empty();
     }},
    // A run alone: the other modes work on an overlay in memory, which no
    // other thread can read, so their scans search every text themselves.
    {"", "--threads", "a number of threads N from 1 to 16", Mode::kRun, Bit(Mode::kRun),
     [](Options& o, const std::string& v) {
       int& threads = o.settings.search_threads;
       // A value that is no number becomes 0 and so falls to the same range test: "many" and "0"
       // are refused alike, 16 is taken and 17 is not.
       threads = IsNumber(v) ? std::stoi(v) : 0;
       return threads >= 1 && threads <= kMostSearchThreads;
     }},
    {"", "--title", "a title T", Mode::kRun, Bit(Mode::kTest),
     [](Options& o, const std::string& v) {
       // Takes an empty title too; CheckFit refuses it later, as if none had been given.
       o.title = v;
       return true;
     }},
    {"", "--from", "a call CALL", Mode::kRun, Bit(Mode::kTest),
     [](Options& o, const std::string& v) {
       // The field is optional, so an empty value given here stays distinct from the option being
       // left out.
       o.from = v;
       return true;
     }},
    {"", "--to", "a call CALL", Mode::kRun, Bit(Mode::kTest),
     [](Options& o, const std::string& v) {
       o.to = v;
       return true;
     }},
    {"", "--at", "a BBS", Mode::kRun, Bit(Mode::kTest),
     [](Options& o, const std::string& v) {
       o.at = v;
       return true;
     }},
    {"", "--text", "a file FILE", Mode::kRun, Bit(Mode::kTest),
     [](Options& o, const std::string& v) {
       o.text_file = v;
       return !v.empty();
     }},
};

// The value text above and the usage give the most threads as a number.
static_assert(kMostSearchThreads == 16, "--threads is told as taking 1 to 16");

// Indexed by the number of the Mode, so the order must follow the enum from kRun to kTest. These
// are the words for messages; ModeName has those without dashes.
constexpr std::string_view kModeNames[] = {"a run", "--check", "--dry-run", "--explain", "--test"};

// Matches whole words only, so "--dry-run=1" and shortened names find nothing. The pointer leads
// into the constant table and stays valid for the whole run.
const OptionRule* Find(std::string_view word) {
  for (const OptionRule& o : kOptions) {
    if (word == o.long_name || (!o.short_name.empty() && word == o.short_name)) return &o;
  }
  return nullptr;
}

// Ends each refusal of the parser with the same hint, so callers pass the bare reason.
std::string Refusal(const std::string& text) { return text + " (tarvex --help lists the options)"; }

// "--check", "--check or --dry-run", "a run, --dry-run or --test".
std::string ModeList(unsigned modes) {
  std::vector<std::string_view> names;
  for (unsigned m = static_cast<unsigned>(Mode::kRun); m <= static_cast<unsigned>(Mode::kTest); ++m) {
    if ((modes & (1u << m)) != 0) names.push_back(kModeNames[m]);
  }
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    // The last name gets " or ", those between get a comma. The mask of --json, 2 + 4 + 8 + 16 =
    // 30, gives "--check, --dry-run, --explain or --test".
    if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
    out += names[i];
  }
  return out;
}

// The options as given, each once with the name it was written under.
struct Given {
  // Points into kOptions; compared by address.
  const OptionRule* rule;
  std::string word;
};

// Compares rows and not words, so --directory finds an earlier -C. The result points into `given`
// and must not be kept across a push_back, which may move the elements.
const Given* GivenBefore(const std::vector<Given>& given, const OptionRule* rule) {
  for (const Given& g : given) {
    if (g.rule == rule) return &g;
  }
  return nullptr;
}

// The refusal, with what was read of the line before it: whether the
// answer is to be a JSON document.
ParsedCommandLine Refused(const Options& read, const std::string& refusal) {
  // Starts from new Options, so that values read before the refusal do not reach the caller.
  ParsedCommandLine refused;
  refused.options.json = read.json;
  refused.options.mode = read.mode;
  refused.error = refusal;
  return refused;
}

// Needs the final mode, so it runs after the whole line is read: in "--since 1200 --explain 1234"
// the mode comes second. The first misfit in line order is the one told. For "--explain 1234 -q"
// the mode's bit is 8 and the mask of -q is 2; they share no bit, so -q is refused.
std::string CheckFit(const Options& options, const std::vector<Given>& given) {
  for (const Given& g : given) {
    // Rows that choose a mode have an empty mask and would fail the next test in every mode.
    if (g.rule->sets_mode != Mode::kRun) continue;
    if ((g.rule->modes & Bit(options.mode)) == 0) return Refusal(g.word + " goes only with " + ModeList(g.rule->modes));
  }
  if (options.mode == Mode::kTest && options.title.empty()) return Refusal("--test needs --title T");
  return {};
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  Options& options = parsed.options;
  // A word the table cannot take is refused whatever else the line holds;
  // options that do not go together are refused only when the line asks
  // for more than the usage or the version.
  std::string word_refusal;
  std::string fit_refusal;
  std::optional<Mode> asked;  // -h, --help or --version, the first of them
  std::vector<Given> given;
  // The first mode option as written; empty as long as the line is a plain run.
  std::string mode_word;
  // The first refusal is the one given; the rest of the line is still read,
  // so that a --json anywhere on it makes the refusal a JSON document.
  const auto refuse = [&](const std::string& text) {
    if (word_refusal.empty()) word_refusal = Refusal(text);
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // A lone "-" is not a tail word: it goes on to the table and is refused as unknown. An empty
    // word joins the tail.
    if (word.empty() || word[0] != '-') {
      options.tail_words.push_back(word);
      continue;
    }
    // Must come before Find, which would not know these words. The loop goes on, so a bad word
    // after --help is still noticed.
    if (word == "-h" || word == "--help" || word == "--version") {
      if (!asked) asked = word == "--version" ? Mode::kVersion : Mode::kHelp;
      continue;
    }
    const OptionRule* rule = Find(word);
    if (rule == nullptr) {
      refuse("unknown option " + Shown(word));
      continue;
    }
    std::string value;
    if (!rule->value.empty()) {
      if (i + 1 == args.size()) {
        refuse(word + " needs " + std::string(rule->value));
        continue;
      }
      // The next word is the value, whatever it looks like: --title -h is
      // a title.
      value = args[++i];
      // Looked up only after the value has been taken, so that the second value is not read as a
      // tail word or an option of its own. Equal values are refused too, as in "--threads 2
      // --threads 2". Flags skip this block and may be repeated.
      if (const Given* earlier = GivenBefore(given, rule)) {
        refuse(earlier->word == word ? word + " is given twice; it takes one value"
                                     : earlier->word + " and " + word + " are one option, given twice; it takes one value");
        continue;
      }
    }
    // Functions of options without a value return true, so the message below has a value to name.
    if (!rule->apply(options, value)) {
      refuse(word + " needs " + std::string(rule->value) + ", not " + Shown(value));
      continue;
    }
    // The first mode stays in force even when another follows: "--check --dry-run" leaves kCheck,
    // which the refusal then carries. The same word again, as in "--check --check", is no
    // conflict.
    if (rule->sets_mode != Mode::kRun) {
      if (!mode_word.empty() && mode_word != word && fit_refusal.empty()) {
        fit_refusal = Refusal(mode_word + " and " + word + " do not go together");
      }
      if (mode_word.empty()) {
        mode_word = word;
        options.mode = rule->sets_mode;
      }
    }
    // Reached only by options that were taken, so CheckFit does not see refused ones.
    given.push_back({rule, word});
  }
  // The order of these returns is the ranking: "--help --chek" is refused, while "--check
  // --dry-run --help" prints the usage.
  if (!word_refusal.empty()) return Refused(options, word_refusal);
  if (asked) {
    options.mode = *asked;
    return parsed;
  }
  // Two modes at odds are told before an option that does not suit the mode.
  if (fit_refusal.empty()) fit_refusal = CheckFit(options, given);
  if (!fit_refusal.empty()) return Refused(options, fit_refusal);
  return parsed;
}

// A run, help and version give an empty name, which WriteFailure takes as null.
std::string_view ModeName(Mode mode) {
  switch (mode) {
    case Mode::kCheck: return "check";
    case Mode::kDryRun: return "dry-run";
    case Mode::kExplain: return "explain";
    case Mode::kTest: return "test";
    default: return "";
  }
}

// Written by hand and not built from kOptions, so a row added or changed there needs its lines
// here as well.
const char* UsageText() {
  return "Usage: tarvex [OPTION]... [/N/N/.../]\n"
         "       tarvex --check [-q] [--json] [-C DIR] [/N/N/.../]\n"
         "       tarvex --dry-run [--since N] [--json] [-C DIR] [/N/N/.../]\n"
         "       tarvex --explain N [--since M] [--json] [-C DIR] [/N/N/.../]\n"
         "       tarvex --test --title T [--from CALL] [--to CALL] [--at BBS]\n"
         "                     [--text FILE] [--json] [-C DIR] [/N/N/.../]\n"
         "       tarvex --help | --version\n"
         "\n"
         "Holds the messages that arrived at the BBS since the last run when they\n"
         "match the criteria of the configuration files, and reports them in HOLD.OUT.\n"
         "\n"
         "The numbers between slashes choose the configuration files: /1/3/ processes\n"
         "hold.001 and then hold.003; without slashes (or without a final slash) only\n"
         "hold.001 is processed. At most ten files.\n"
         "\n"
         "Files read:    PARMS.BB (current directory): BB_SIGN, MSG_FILE, MSG_DIR and\n"
         "               ;TARVEX_DIR; hold.NNN and BADWORD.LST in the ;TARVEX_DIR\n"
         "               directory; the message index (MSG_FILE) and the message texts\n"
         "               BBn.MSG in MSG_DIR.\n"
         "Files written: two bytes of each held message's index record; HOLD.OUT in\n"
         "               the current directory; each hold.NNN rewritten with its new\n"
         "               last message checked. A missing BADWORD.LST, message index or\n"
         "               message text is created empty.\n"
         "\n"
         "Options (for the sysop; the host never passes them). Every word that\n"
         "begins with \"-\" is an option, wherever it stands.\n"
         "  --check          read PARMS.BB, the chosen configuration files and\n"
         "                   BADWORD.LST as a run would, check that a run may write\n"
         "                   what it writes, show how the files were read and warn of\n"
         "                   lines that are passed over; changes no file. Exit status\n"
         "                   0 when all is well, 1 with warnings, 2 with errors.\n"
         "  -q, --quiet      with --check: only the warnings, the errors and the verdict.\n"
         "  --dry-run        the whole run, without writing, creating or deleting any\n"
         "                   file; then the report entries, the new LAST_MSG values and\n"
         "                   the hits of each search block and bad word. Exit status 1\n"
         "                   when the run it shows meets an error.\n"
         "  --since N        with --dry-run or --explain: every configuration file\n"
         "                   examined as if its LAST_MSG were N, to try rules on\n"
         "                   messages already on the BBS.\n"
         "  --explain N      every test of message N of the index, and the decision.\n"
         "  --test           the same for a message that is not on the BBS: --title T,\n"
         "                   and --from CALL, --to CALL, --at BBS, --text FILE.\n"
         "  --json           with --check, --dry-run, --explain or --test: one JSON\n"
         "                   document in place of the text.\n"
         "  -C, --directory DIR\n"
         "                   run as if started in DIR.\n"
         "  --threads N      with a run: N threads (1 to 16) search the message texts\n"
         "                   ahead of the scan; 1: one after another. Default: one per\n"
         "                   processor (at most 10), one per 256 texts, none below 512.\n"
         "  -h, --help       this text.\n"
         "  --version        the version.\n"
         "Exit status 2: a command line this program does not take.\n"
         "See tarvex(1).\n";
}

}  // namespace tarvex
