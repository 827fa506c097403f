// tests/uncalled/uncalled_scan.cpp — a token scan, not a compiler: it tells a
// definition from a declaration and a use by the tokens around a name.
#include "uncalled_scan.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace {

// Reduces C and C++ text to tokens, picks out names whose parameter list is followed by a body,
// and sets them against what the compiled objects show to be reachable. The check of a whole tree
// runs one way: read the kept list, gather the objects and follow them from the entries, scan the
// sources for definitions, join the two by a routine's last name, then compare the outcome with
// the kept list. Results pass from step to step as values, and problems collect as messages, so
// one run can report many; only too few objects end it early.
struct Token {
    std::string szText;
    bool bDirective = false;   // on a preprocessor line: always a use
};

// The cast keeps bytes above 127 from reaching isalpha as negative values where char is signed,
// which is undefined.
bool fn_bIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool fn_bIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
// The first character is enough, because the tokeniser emits identifiers whole and writes numbers
// as 0.
bool fn_bIdent(const std::string& s) { return !s.empty() && fn_bIdentStart(s[0]); }

// Comments and literals go; what stands on a directive line is marked.
std::vector<Token> fn_a_stTokenise(const std::string& szText)
{
    std::vector<Token> a_stTokens;
    bool bDirective = false;
    // Starts true so that a # on the very first line opens a directive.
    bool bLineStart = true;
    size_t i = 0;
    const size_t n = szText.size();
    while (i < n) {
        const char c = szText[i];
        if (c == '\n') {
            // A directive runs on past a backslash at the line's end.
            if (!(i > 0 && szText[i - 1] == '\\')) bDirective = false;
            bLineStart = true;
            ++i;
            continue;
        }
        // Blanks leave bLineStart alone, so an indented # still opens a directive.
        if (std::isspace(static_cast<unsigned char>(c))) { ++i; continue; }
        // Stops in front of the newline, so the branch above still sees it and can end a
        // directive.
        if (c == '/' && i + 1 < n && szText[i + 1] == '/') {
            while (i < n && szText[i] != '\n') ++i;
            continue;
        }
        // Newlines inside the comment are jumped over, so a directive goes on after a block
        // comment that spans lines, as in the language. An unclosed comment takes the rest of the
        // text.
        if (c == '/' && i + 1 < n && szText[i + 1] == '*') {
            const size_t e = szText.find("*/", i + 2);
            i = e == std::string::npos ? n : e + 2;
            continue;
        }
        // The # leaves no token; the words after it do, marked as directive. A # further along a
        // line falls through and becomes an ordinary token.
        if (c == '#' && bLineStart) {
            bDirective = true;
            bLineStart = false;
            ++i;
            continue;
        }
        bLineStart = false;
        // Must come before the identifier branch, which would take the R as a name. For
        // R"ab(text)ab" the delimiter is ab, so the search is for )ab" and quotes or backslashes
        // in the text do not end it early.
        if (c == 'R' && i + 1 < n && szText[i + 1] == '"') {
            const size_t open = szText.find('(', i + 2);
            if (open != std::string::npos) {
                const std::string szEnd = ")" + szText.substr(i + 2, open - i - 2) + "\"";
                const size_t e = szText.find(szEnd, open);
                i = e == std::string::npos ? n : e + szEnd.size();
                continue;
            }
        }
        // A backslash skips the character after it, so an escaped quote does not close the
        // literal. A newline does close it, which keeps a stray apostrophe from swallowing the
        // lines below.
        if (c == '"' || c == '\'') {
            ++i;
            while (i < n && szText[i] != c && szText[i] != '\n') i += szText[i] == '\\' ? 2 : 1;
            ++i;
            continue;
        }
        if (fn_bIdentStart(c)) {
            size_t e = i;
            while (e < n && fn_bIdentChar(szText[e])) ++e;
            a_stTokens.push_back({szText.substr(i, e - i), bDirective});
            i = e;
            continue;
        }
        // Digit separators are consumed here, so the apostrophe in 1'000 does not open a character
        // literal. The value does not matter to the scan, hence the single token 0.
        if (std::isdigit(static_cast<unsigned char>(c))) {
            while (i < n && (fn_bIdentChar(szText[i]) || szText[i] == '.' || szText[i] == '\'')) ++i;
            a_stTokens.push_back({"0", bDirective});
            continue;
        }
        // Only these pairs stay together, since the later steps look for them as units. Everything
        // else is split, so the >> closing a nested template arrives as two > tokens and still
        // reads as the end of a type.
        if (i + 1 < n && ((c == ':' && szText[i + 1] == ':') || (c == '-' && szText[i + 1] == '>') ||
                          (c == '&' && szText[i + 1] == '&') || (c == '|' && szText[i + 1] == '|'))) {
            a_stTokens.push_back({szText.substr(i, 2), bDirective});
            i += 2;
            continue;
        }
        a_stTokens.push_back({std::string(1, c), bDirective});
        ++i;
    }
    return a_stTokens;
}

// Words after which a name followed by `(` is called, not declared.
const std::unordered_set<std::string> k_setCallingWords = {
    "return", "else", "do", "case", "throw", "co_return", "co_await", "co_yield", "sizeof",
    "new", "delete", "not", "and", "or", "goto", "alignof", "decltype", "typeid", "noexcept",
};

// In "int f(" the word before the name is a type, in "return f(" it is not. A > counts because it
// can close a template type, as in "vector<int> f(".
bool fn_bTypeLike(const std::string& s)
{
    return (fn_bIdent(s) && !k_setCallingWords.count(s)) || s == ">";
}

// Whether the name at i, followed by `(`, is being declared or defined.
bool fn_bDeclaredAt(const std::vector<Token>& a_stTokens, size_t i)
{
    // In "void A::B::name(" this moves j from name back to A, so the tests below look at void and
    // not at the qualifier.
    size_t j = i;
    // Walk back over a qualifier chain: A::B::name, ~name.
    while (j >= 2 && a_stTokens[j - 1].szText == "::" && fn_bIdent(a_stTokens[j - 2].szText)) j -= 2;
    if (j >= 1 && a_stTokens[j - 1].szText == "~") return true;
    // Nothing stands before the name, so there is no return type to make it a declaration.
    if (j == 0) return false;
    // A statement that starts right after a preprocessor line calls.
    if (a_stTokens[j - 1].bDirective && !a_stTokens[j].bDirective) return false;
    const std::string& szPrev = a_stTokens[j - 1].szText;
    // Read as logical operators, so the name after them is a use.
    if (szPrev == "&&" || szPrev == "||") return false;
    if (szPrev == "*" || szPrev == "&") {
        // `T* name(` declares, `a * name(` multiplies: look behind the type.
        size_t k = j - 1;
        while (k >= 1 && (a_stTokens[k - 1].szText == "*" || a_stTokens[k - 1].szText == "&")) --k;
        if (k < 1) return false;
        const std::string& szType = a_stTokens[k - 1].szText;
        // In "return a & f(" the token behind the & is a, which passes here; the return in front
        // of it is what rules the declaration out further down.
        if (!fn_bTypeLike(szType)) return false;
        size_t b = k - 1;
        while (b >= 2 && a_stTokens[b - 1].szText == "::" && fn_bIdent(a_stTokens[b - 2].szText)) b -= 2;
        if (szType == ">") return true;
        if (b == 0) return true;
        // A type opens a statement or follows another word of the declaration. "static int* f("
        // has static before int and passes; "x = a * f(" has = before a and does not. A change of
        // directive marking also counts as a start, because the type is then the first token after
        // a preprocessor line.
        const std::string& szBefore = a_stTokens[b - 1].szText;
        return szBefore == ";" || szBefore == "{" || szBefore == "}" || szBefore == ":" || szBefore == ">" ||
               fn_bTypeLike(szBefore) || a_stTokens[b - 1].bDirective != a_stTokens[b].bDirective;
    }
    return fn_bTypeLike(szPrev);
}

// ulOpen must stand on the opening token. For "( a ( b ) )" the depth runs 1, 2, 1, 0 and the
// result is index 5. Without a partner the result is the token count, which callers take as not
// found.
size_t fn_ulMatching(const std::vector<Token>& a_stTokens, size_t ulOpen, const char* szOpen, const char* szClose)
{
    int iDepth = 0;
    for (size_t k = ulOpen; k < a_stTokens.size(); ++k) {
        if (a_stTokens[k].szText == szOpen) ++iDepth;
        else if (a_stTokens[k].szText == szClose && --iDepth == 0) return k;
    }
    return a_stTokens.size();
}

// After a declarator's `)`: the index of the body's `{`, or none.
size_t fn_ulBodyAfter(const std::vector<Token>& a_stTokens, size_t ulClose)
{
    size_t k = ulClose + 1;
    // The token count doubles as the answer for no body, so callers test against the size.
    const size_t n = a_stTokens.size();
    while (k < n) {
        const std::string& s = a_stTokens[k].szText;
        if (s == "{") return k;
        // A semicolon ends a plain declaration, = introduces default, delete or a pure virtual's
        // 0, and a comma goes on to another declarator or argument.
        if (s == ";" || s == "=" || s == ",") return n;
        if (s == "const" || s == "volatile" || s == "override" || s == "final" || s == "&" || s == "mutable") { ++k; continue; }
        if (s == "noexcept" || s == "__attribute__") {
            ++k;
            // The condition in brackets is optional. If it is never closed, k passes the end and
            // the outer loop finishes with no body.
            if (k < n && a_stTokens[k].szText == "(") k = fn_ulMatching(a_stTokens, k, "(", ")") + 1;
            continue;
        }
        if (s == "->") {
            // A trailing return type runs to the body.
            while (k < n && a_stTokens[k].szText != "{" && a_stTokens[k].szText != ";") ++k;
            continue;
        }
        if (s == ":") {
            // A constructor's initialisers: name(...) or name{...}, comma separated.
            ++k;
            // A brace right after a name is an initialiser; a brace after a finished initialiser
            // with no comma is the body. In ": m_l(0), m_a{1} { }" the comma after (0) starts
            // another round, {1} is skipped as the value of m_a, and the next { is returned.
            while (k < n) {
                while (k < n && (fn_bIdent(a_stTokens[k].szText) || a_stTokens[k].szText == "::" ||
                                 a_stTokens[k].szText == "<" || a_stTokens[k].szText == ">")) ++k;
                if (k >= n) return n;
                if (a_stTokens[k].szText == "(") k = fn_ulMatching(a_stTokens, k, "(", ")") + 1;
                else if (a_stTokens[k].szText == "{") k = fn_ulMatching(a_stTokens, k, "{", "}") + 1;
                else return n;
                if (k < n && a_stTokens[k].szText == ",") { ++k; continue; }
                return k < n && a_stTokens[k].szText == "{" ? k : n;
            }
            return n;
        }
        // Any other token, such as an operator after a call, means this was no definition.
        return n;
    }
    return n;
}

struct Definition {
    std::string szFile;
    size_t ulBodyFirst;
    size_t ulBodyLast;
};

} // namespace

// Paths come back relative to the root with forward slashes, and sorted, so results do not depend
// on the order the file system lists them in.
std::vector<std::string> fn_a_szProductFiles(const fs::path& sourceRoot)
{
    static const std::set<std::string> k_setLeftOut = {"tests", "bench", "fuzz"};
    std::vector<std::string> a_szFiles;
    // With an error code the walk does not throw on a folder it cannot open; it ends, and the
    // files found so far are returned.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(sourceRoot, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec) break;
        const std::string szName = it->path().filename().string();
        if (it->is_directory()) {
            // The names in k_setLeftOut are skipped only directly under the root; hidden folders
            // and those starting with "build" are skipped at any depth.
            const bool bTop = it.depth() == 0;
            if (szName.empty() || szName[0] == '.' || szName.rfind("build", 0) == 0 ||
                (bTop && k_setLeftOut.count(szName)))
                it.disable_recursion_pending();
            continue;
        }
        const std::string szExt = it->path().extension().string();
        if (szExt == ".cpp" || szExt == ".h" || szExt == ".c" || szExt == ".inl" || szExt == ".hpp")
            a_szFiles.push_back(fs::relative(it->path(), sourceRoot).generic_string());
    }
    std::sort(a_szFiles.begin(), a_szFiles.end());
    return a_szFiles;
}

namespace {

// Words the scan could take for a routine's name: `if constexpr (...) {`.
const std::set<std::string> k_setNotNames = {"if", "for", "while", "switch", "catch", "constexpr", "return", "sizeof",
                                             "decltype", "alignas", "static_assert", "requires"};

} // namespace

// Walks each file's tokens for a name followed by an opening bracket, asks fn_bDeclaredAt about
// what stands before it and fn_ulBodyAfter about what follows, and records the file only when both
// agree. Overloads and same-named members of different classes share one entry, since only the
// last name is kept.
std::map<std::string, std::set<std::string>> fn_mapDefinedNames(const fs::path& sourceRoot, const std::vector<std::string>& a_szFiles)
{
    std::map<std::string, std::set<std::string>> mapDefined;
    for (const std::string& szFile : a_szFiles) {
        std::ifstream in(sourceRoot / szFile, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::vector<Token> t = fn_a_stTokenise(ss.str());
        for (size_t i = 0; i + 1 < t.size(); ++i) {
            // Directive tokens are passed over, so a macro's name or replacement text never counts
            // as a definition.
            if (!fn_bIdent(t[i].szText) || t[i].bDirective || t[i + 1].szText != "(" || !fn_bDeclaredAt(t, i)) continue;
            const size_t ulClose = fn_ulMatching(t, i + 1, "(", ")");
            const size_t ulBody = ulClose < t.size() ? fn_ulBodyAfter(t, ulClose) : t.size();
            // main is an entry itself, and operators and destructors are mostly used without their
            // name being written. The word list catches "if constexpr (...) {", which otherwise
            // has the shape of a definition.
            if (ulBody >= t.size() || t[i].szText == "main" || t[i].szText.rfind("operator", 0) == 0 ||
                (i > 0 && t[i - 1].szText == "~") || k_setNotNames.count(t[i].szText))
                continue;
            // A constexpr routine may be worked out while compiling and leave
            // no code: only what the objects show counts for it.
            bool bConstexpr = false;
            // Looks back to the start of the statement. Testing k before lowering it visits i - 1
            // down to 0 without wrapping the unsigned index.
            for (size_t k = i; k-- > 0;) {
                const std::string& sz = t[k].szText;
                if (sz == ";" || sz == "{" || sz == "}" || t[k].bDirective) break;
                if (sz == "constexpr" || sz == "consteval") bConstexpr = true;
            }
            // The prefix travels inside the file name, so fn_bToolFile and fn_a_stUncalled have to
            // allow for it.
            mapDefined[t[i].szText].insert(bConstexpr ? "constexpr:" + szFile : szFile);
        }
    }
    return mapDefined;
}

namespace {

// "tdstCar::fn_vPlanted" gives "fn_vPlanted"; a name without a qualifier comes back unchanged.
std::string fn_szLastName(const std::string& szName)
{
    const size_t ul = szName.rfind("::");
    return ul == std::string::npos ? szName : szName.substr(ul + 2);
}

// Taken by value because the prefix, ten characters long, is cut off before the folder is
// compared.
bool fn_bToolFile(std::string szFile)
{
    if (szFile.rfind("constexpr:", 0) == 0) szFile.erase(0, 10);
    return szFile.rfind("tools/dataset/", 0) == 0 || szFile.rfind("tools/lobby/", 0) == 0;
}

} // namespace

// Works in two passes: first the routines present in the objects, judged by their reach, then the
// names found only in headers. The qualified name from the objects is what gets reported, so a
// member and a free function of the same last name are judged apart.
std::vector<tdstUncalledRoutine> fn_a_stUncalled(const std::vector<tdstRoutineReach>& a_stReach,
                                                 const std::map<std::string, std::set<std::string>>& mapDefined)
{
    // Sorts the result by name and keeps one entry for each; emplace leaves the first source in
    // place when a name comes up again.
    std::map<std::string, std::string> mapOut;
    std::set<std::string> setCompiled;
    for (const tdstRoutineReach& st : a_stReach) {
        const std::string szLast = fn_szLastName(st.szName);
        auto it = mapDefined.find(szLast);
        if (it == mapDefined.end()) continue;   // not a routine of our sources
        // Recorded before reach is judged, so the second pass skips a name that any object
        // carries, called or not.
        setCompiled.insert(szLast);
        // A tool's own: compiled from a tool's source that defines it (a
        // header's inline routine is the header's, whoever compiles it).
        const bool bToolsOwn = fn_bToolFile(st.szSource) && (it->second.count(st.szSource) || it->second.count("constexpr:" + st.szSource));
        // A routine in race/ that only the data-set writer calls is still listed, because its
        // source is not a tool's; a helper in the writer's own source that the writer's main
        // reaches is not.
        if (!st.bProduct && !(bToolsOwn && st.bTool)) mapOut.emplace(st.szName, st.szSource);
    }
    // A header's inline routine that nothing compiled uses is in no object.
    for (const auto& [szName, setFiles] : mapDefined) {
        if (setCompiled.count(szName)) continue;
        for (const std::string& szFile : setFiles) {
            // A constexpr definition ends the look through this name's files, as its absence from
            // the objects proves nothing.
            if (szFile.rfind("constexpr:", 0) == 0) break;
            const std::string szExt = fs::path(szFile).extension().string();
            // The first header in path order is reported. A name defined only in .cpp files and
            // carried by no object is left alone, since this build may not compile that file.
            if (szExt == ".h" || szExt == ".hpp" || szExt == ".inl") {
                mapOut.emplace(szName, szFile);
                break;
            }
        }
    }
    std::vector<tdstUncalledRoutine> a_stOut;
    for (const auto& [szName, szFile] : mapOut) a_stOut.push_back({szName, szFile});
    return a_stOut;
}

// A rejected line adds one message and is left out of the map, so a routine on it counts as not
// kept in the later comparison.
std::map<std::string, tdstKeptEntry> fn_mapReadKeptList(const fs::path& listFile, std::vector<std::string>& a_szErrors)
{
    std::map<std::string, tdstKeptEntry> mapKept;
    std::ifstream in(listFile);
    if (!in) {
        a_szErrors.push_back(listFile.string() + ": cannot be read");
        return mapKept;
    }
    std::string szLine;
    int iLine = 0;
    while (std::getline(in, szLine)) {
        // Counted before blank and comment lines are skipped, so the number matches the line in
        // the file.
        ++iLine;
        std::istringstream ls(szLine);
        std::string szName, szReason;
        if (!(ls >> szName) || szName[0] == '#') continue;
        // On a line with only a name the reason stays empty and fails the check of known reasons.
        ls >> szReason;
        std::string szWhy;
        std::getline(ls, szWhy);
        // When nothing but blanks is left, the search gives npos and erase clears the string,
        // which the test for a missing why relies on.
        szWhy.erase(0, szWhy.find_first_not_of(" \t"));
        const std::string szWhere = listFile.filename().string() + ":" + std::to_string(iLine) + ": ";
        static const std::set<std::string> k_setReasons = {"no-caller", "by-name", "observe", "drive", "fixture", "pending"};
        if (!k_setReasons.count(szReason))
            a_szErrors.push_back(szWhere + szName + ": the reason must be no-caller, by-name, observe, drive, fixture or pending, not '" +
                                 szReason + "'");
        else if (szWhy.empty())
            a_szErrors.push_back(szWhere + szName + ": says no why");
        else if (!mapKept.emplace(szName, tdstKeptEntry{szReason, szWhy, iLine}).second)
            a_szErrors.push_back(szWhere + szName + ": listed twice");
    }
    return mapKept;
}

// Routines found but not listed come first, then stale entries, each group in the order of its
// input. Names are compared with their qualifiers, so an entry for a member does not cover a free
// function of the same last name.
std::vector<std::string> fn_a_szCheckAgainstList(const std::vector<tdstUncalledRoutine>& a_stFound,
                                                 const std::map<std::string, tdstKeptEntry>& mapKept,
                                                 const std::map<std::string, std::set<std::string>>& mapDefined,
                                                 const std::map<std::string, std::string>& mapWhy)
{
    std::vector<std::string> a_szProblems;
    std::set<std::string> setFound;
    for (const tdstUncalledRoutine& st : a_stFound) {
        setFound.insert(st.szName);
        if (!mapKept.count(st.szName))
            a_szProblems.push_back(st.szName + " (" + st.szFile + ") is reached from no entry of the product: call it where it "
                                   "belongs, list it with its reason, or remove it");
    }
    for (const auto& [szName, stEntry] : mapKept) {
        if (setFound.count(szName)) continue;
        const std::string szWhere = " is listed as uncalled (line " + std::to_string(stEntry.iLine) + ")";
        auto itWhy = mapWhy.find(szName);
        // An empty chain means the product does not reach the name, so only a filled one makes the
        // entry stale.
        if (itWhy != mapWhy.end() && !itWhy->second.empty())
            a_szProblems.push_back(szName + szWhere + " but is reached now: " + itWhy->second + "; take it off the list");
        else if (!mapDefined.count(fn_szLastName(szName)))
            a_szProblems.push_back(szName + szWhere + " but is defined nowhere: take it off the list");
        // Otherwise this build leaves it out (a backend not configured).
    }
    return a_szProblems;
}

std::vector<std::string> fn_a_szCheckProduct(const fs::path& sourceRoot, const fs::path& binaryDir, long& lPending)
{
    // The programs' entries: the game's and regtool's mains, the renderer
    // libraries' entry tables; the tools' mains keep only the tools' own code.
    static const tdstEntryPoints k_stEntries{{"release", "regtool"}, {"dmdataset", "dmlobby"},
                                             {"tessel_falcon", "tessel_heron", "tessel_prism"}};
    std::vector<std::string> a_szProblems;
    const auto mapKept = fn_mapReadKeptList(sourceRoot / "tests/uncalled/kept_uncalled.txt", a_szProblems);
    // Set before the early return below, so the caller gets the count even when the product is not
    // built.
    lPending = std::count_if(mapKept.begin(), mapKept.end(), [](const auto& e) { return e.second.szReason == "pending"; });
    const auto a_stObjects = fn_a_stProductObjects(binaryDir, sourceRoot);
    // Going on with a nearly empty build would report headers' inline routines as uncalled merely
    // because the objects that use them are absent.
    if (a_stObjects.size() < 100) {
        a_szProblems.push_back("the product is not built in " + binaryDir.string());
        return a_szProblems;
    }
    std::map<std::string, std::string> mapWhy;
    // Each kept name goes in with an empty string, which asks the reach step to fill in the chain
    // for those it reaches.
    for (const auto& [szName, st] : mapKept) mapWhy[szName];
    const auto a_stReach = fn_a_stRoutineReach(a_stObjects, k_stEntries, a_szProblems, &mapWhy);
    const auto mapDefined = fn_mapDefinedNames(sourceRoot, fn_a_szProductFiles(sourceRoot));
    for (const std::string& sz : fn_a_szCheckAgainstList(fn_a_stUncalled(a_stReach, mapDefined), mapKept, mapDefined, mapWhy))
        a_szProblems.push_back(sz);
    return a_szProblems;
}
