/*
 * Turns a checked C export into the files of an Arduino library: library.properties, the export's
 * header and source under src/, and a Decide example sketch under examples/Decide.
 * ArduinoLibraryFiles builds a SmallNet from the project and hands it to Sketch. Sketch picks up
 * to kArduinoExampleCases scenarios with ExampleScenarios, spells their inputs as fixed-point
 * integers or float literals, and embeds the decision EmulateSmallNet gives for each, so the board
 * can print whether it agrees. ArduinoRefusal and ArduinoLibraryFolders stand apart:
 * ArduinoLibraryFiles calls neither of them.
 */
#include "files/arduino_export.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "model/project.h"
#include "model/text.h"

namespace ks {

namespace {

// The folder's last part, as an Arduino library may be named: letters,
// digits, spaces, '_', '.', '-', starting with a letter or digit.
std::string LibraryName(const std::string& folder, const std::string& fallback) {
    // Trace for "libs/My Net!//": the trailing slashes are stripped, the text after the last '/'
    // gives "My Net!", and the '!' becomes '_', giving "My Net_". A folder with no '/' has
    // find_last_of return npos, so npos + 1 is 0 and the whole string is kept.
    std::string name = folder;
    while (!name.empty() && name.back() == '/') name.pop_back();
    name = name.substr(name.find_last_of('/') + 1);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != ' ' && c != '_' && c != '.' && c != '-') c = '_';
    // An empty result, or one that begins with '_', ' ', '.' or '-', uses the fallback instead.
    if (name.empty() || !std::isalnum(static_cast<unsigned char>(name[0]))) return fallback;
    return name;
}

// A float as a C++ literal that reads back as the same float.
std::string FloatLiteral(double x) {
    // NaN and infinities become 0.0, since the literal must be a finite number.
    if (!std::isfinite(x)) x = 0.0;
    // Rounding to float first, then printing 9 significant digits, reads back as the same float:
    // 0.1 gives "0.100000001".
    std::string s = Format("%.9g", static_cast<double>(static_cast<float>(x)));
    // Whole numbers get ".0" so the 'f' suffix makes a float literal: 3 gives "3.0f". An exponent
    // form such as "1e+10" already reads as floating, so it only gets the 'f'.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s + "f";
}

// A name inside a C comment: on one line, and not ending it.
std::string CommentSafe(std::string name) {
    for (char& ch : name)
        if (static_cast<unsigned char>(ch) < 0x20) ch = ' ';
    for (std::size_t at; (at = name.find("*/")) != std::string::npos;) name.replace(at, 2, "* /");
    return name;
}

// One line of the properties file: no line breaks inside a value.
std::string Property(const std::string& key, std::string value) {
    // A CR or LF inside a value would start a new property line, so both become spaces.
    for (char& c : value)
        if (c == '\n' || c == '\r') c = ' ';
    return key + "=" + value + "\n";
}

// The paragraph counts the project's inputs and outputs. It says 16-bit fixed point only for Fixed
// and single precision for any other type.
std::string Properties(const CProject& p, const std::string& name, CNumberType type, const CSource& c) {
    std::string s;
    s += Property("name", name);
    s += Property("version", "1.0.0");
    s += Property("author", "Kestrine");
    s += Property("maintainer", "Kestrine");
    s += Property("sentence", "Decides as the network \"" + p.m_name + "\" trained in Kestrine.");
    s += Property("paragraph", Format("%zu inputs and %zu decisions, in %s; the export checked its decisions against the "
                                      "trainer's. The tables stay in program memory on AVR boards.",
                                      p.m_inputs.m_items.size(), p.m_outputs.m_items.size(),
                                      type == CNumberType::Fixed ? "16-bit fixed point" : "single precision"));
    s += Property("category", "Data Processing");
    s += Property("url", "https://kestrine.invalid/");
    s += Property("architectures", "*");
    s += Property("includes", c.headerName);
    return s;
}

// The scenarios the example decides: the first of each decision, then the next ones.
std::vector<const CScenario*> ExampleScenarios(const CProject& p) {
    // Example with targets A, A, B, A: pass 0 takes scenarios 1 and 3, the first of A and of B.
    // Pass 1 then adds 2 and 4, giving the order 1, 3, 2, 4. Both passes stop as soon as
    // kArduinoExampleCases are picked.
    std::vector<const CScenario*> picked;
    const CScenarioMgr* sm = p.Scenarios();
    // A project with no scenario manager gets no cases, and Sketch then falls back to one all-zero
    // row.
    if (!sm) return picked;
    std::vector<std::int32_t> targets;
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& s : sm->Scenarios()) {
            if (picked.size() == kArduinoExampleCases) return picked;
            const bool newTarget = std::find(targets.begin(), targets.end(), s->m_iTargetID) == targets.end();
            const bool already = std::find(picked.begin(), picked.end(), s.get()) != picked.end();
            // Pass 1 only skips scenarios already picked; the targets vector matters only in pass
            // 0.
            if (already || (pass == 0 && !newTarget)) continue;
            targets.push_back(s->m_iTargetID);
            picked.push_back(s.get());
        }
    return picked;
}

std::string Sketch(const CProject& p, const SmallNet& net, const CSource& c) {
    // The prefix is the header name without its "_net.h" ending, which GenerateCHeaderOnly
    // appends; the sketch's macro and function names are built from it.
    const std::string prefix = c.headerName.substr(0, c.headerName.size() - std::string("_net.h").size());
    const std::string P = Upper(prefix);
    const char* type = net.fixedInput ? "int32_t" : "float";
    std::string table, expected;
    const std::vector<const CScenario*> cases = ExampleScenarios(p);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const std::vector<double> row = ScenarioInputs(p, *cases[k]);
        table += "    {";
        for (std::size_t i = 0; i < row.size(); ++i)
            table += (i ? ", " : "") + (net.fixedInput ? std::to_string(FixedInputValue(net, row[i])) : FloatLiteral(row[i]));
        table += "},  /* " + CommentSafe(cases[k]->m_name) + " */\n";
        // The expected decision is emulated from the same double row the table was spelled from.
        expected += (expected.empty() ? "" : ", ") + std::to_string(EmulateSmallNet(net, row.data()));
    }
    // n is at least 1, so the sketch's arrays are never zero-sized.
    const std::size_t n = std::max<std::size_t>(cases.size(), 1);
    if (cases.empty()) {
        // "{0}" zero-fills the rest of the row, and the expected value is emulated from the same
        // all-zero inputs.
        table = "    {0},  /* the project has no scenarios: every input 0 */\n";
        expected = std::to_string(EmulateSmallNet(net, std::vector<double>(p.m_inputs.m_items.size(), 0.0).data()));
    }
    // The Format arguments follow the order of the sketch's %-fields: project name, header,
    // element type, row count, macro prefix, table, count, expected list, loop count, element
    // type, macro prefix, and the function prefix twice.
    return Format(R"C(/* Decide: the network of "%s" decides a few of its scenarios on the board and
 * prints, over Serial at 9600 baud, what it decided, whether that is what the
 * export's check worked out for it, and how long it took. */
#include <%s>

/* On AVR boards the cases stay in program memory, as the network's tables do. */
#if defined(__AVR__)
#include <avr/pgmspace.h>
#define CASES_IN_FLASH PROGMEM
#else
#define CASES_IN_FLASH
#endif

static const %s cases[%zu][%s_NET_INPUTS] CASES_IN_FLASH = {
%s};
static const int32_t expected[%zu] = {%s};

static void read_case(void *to, const void *from, size_t bytes) {
#if defined(__AVR__)
    memcpy_P(to, from, bytes);
#else
    memcpy(to, from, bytes);
#endif
}

void setup() {
    Serial.begin(9600);
    while (!Serial) {
    }
    for (int n = 0; n < %zu; ++n) {
        %s in[%s_NET_INPUTS];
        read_case(in, cases[n], sizeof in);
        const unsigned long start = micros();
        const int32_t decided = %s_net_decide(in);
        const unsigned long took = micros() - start;
        const char *name = %s_net_output_name(decided);
        Serial.print(F("case "));
        Serial.print(n + 1);
        Serial.print(F(": "));
        Serial.print(name ? name : "(no decision)");
        Serial.print(decided == expected[n] ? F(", as expected, in ") : F(", NOT as expected, in "));
        Serial.print(took);
        Serial.println(F(" us"));
    }
}

void loop() {
}
)C",
                  CommentSafe(p.m_name).c_str(), c.headerName.c_str(), type, n, P.c_str(), table.c_str(), n,
                  expected.c_str(), n, type, P.c_str(), prefix.c_str(), prefix.c_str());
}

// Adds a trailing '/' unless the folder is empty, which stays the current directory, or already
// ends in '/'.
std::string Slash(const std::string& folder) { return folder.empty() || folder.back() == '/' ? folder : folder + "/"; }

}  // namespace

std::string ArduinoRefusal(CNumberType type, bool fixedInput) {
    // Only float, or Fixed with fixed-point inputs, gets the empty string that allows an export.
    if (type == CNumberType::Double)
        return "an Arduino library is written in float or fixed point: double has 32 bits on AVR boards, so double "
               "C source would not decide as checked";
    if (type == CNumberType::Fixed && !fixedInput)
        return "an Arduino library in fixed point takes fixed-point inputs: scaling them in double, which has 32 bits "
               "on AVR boards, would not decide as checked";
    return {};
}

std::vector<std::string> ArduinoLibraryFolders(const std::string& folder) {
    return {Slash(folder) + "src", Slash(folder) + "examples/Decide"};
}

std::vector<FileToWrite> ArduinoLibraryFiles(const CProject& project, CNumberType type, bool fixedInput, const CSource& c,
                                             const std::string& folder) {
    std::string refusal;
    // The SmallNet here only feeds the sketch's expected decisions; the C files come from `c` as
    // they are.
    const SmallNet net = BuildSmallNet(project, type, refusal, fixedInput);
    const std::string prefix = c.headerName.substr(0, c.headerName.size() - std::string("_net.h").size());
    const std::string dir = Slash(folder);
    // Copies the text byte for byte, with no terminator.
    auto bytes = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    // The library takes the folder's last part as its name, or the C prefix when that part is
    // unusable.
    return {{dir + "library.properties", bytes(Properties(project, LibraryName(folder, prefix), type, c))},
            {dir + "src/" + c.headerName, bytes(c.header)},
            {dir + "src/" + c.sourceName, bytes(c.source)},
            {dir + "examples/Decide/Decide.ino", bytes(Sketch(project, net, c))}};
}

}  // namespace ks
