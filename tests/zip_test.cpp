// The Windows zip as its user unpacks it: the programs, the readme, the licences and the whole
// manual in HTML. Each page must say what its manual page says, its links must stay inside
// the zip, every tool's --help under Wine must name a page that the zip holds, the readme
// must show every program, and the text files must be CR LF, as Notepad expects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/skip.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace {

using bistabil_test::Lines;
using bistabil_test::Missing;
using bistabil_test::MissingPrograms;
using bistabil_test::ReadFile;
using bistabil_test::RunOptions;
using bistabil_test::RunProgram;
using bistabil_test::RunResult;
using bistabil_test::TempDir;

namespace fs = std::filesystem;

struct Page {
    const char* name;  // "bistabil-trajectory"
    int section;
    const char* source;          // its docs/ page
    const char* windows_source;  // the page's Windows text, which the HTML shows
};

// Every manual page, generated from those that CMake installs.
const Page kPages[] = {
#include "zip_pages.inc"
};

// Wine's environment for the shared prefix, as tests/CMakeLists.txt gives it to the fixture.
const std::vector<std::string> kWineEnvironment = {
#include "wine_environment.inc"
};

std::string Html(const Page& page) { return std::string(page.name) + ".html"; }

// The files under `root`, as paths relative to it with '/' between folders.
std::set<std::string> FilesUnder(const fs::path& root) {
    std::set<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files.insert(entry.path().lexically_relative(root).generic_string());
        }
    }
    return files;
}

// The zip that the build made, unpacked once into a folder of this run's own.
class ZipTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(BISTABIL_WINDOWS_ZIP)) {
            GTEST_SKIP() << Missing("i686-w64-mingw32-g++-posix, with which the build makes " +
                                    fs::path(BISTABIL_WINDOWS_ZIP).filename().string());
        }
        if (!unpacked_) {
            unpacked_ = std::make_unique<TempDir>();
            const RunResult unzip = RunProgram(
                {BISTABIL_CMAKE, "-E", "tar", "xf", BISTABIL_WINDOWS_ZIP}, unpacked_->path());
            ASSERT_EQ(0, unzip.exit_status) << unzip.err;
        }
        // One folder, named for the package, as CPack makes it.
        root_ = unpacked_->path() / fs::path(BISTABIL_WINDOWS_ZIP).stem();
        ASSERT_TRUE(fs::is_directory(root_)) << root_;
    }

    static std::unique_ptr<TempDir> unpacked_;
    fs::path root_;
};

std::unique_ptr<TempDir> ZipTest::unpacked_;

TEST_F(ZipTest, HoldsTheProgramsTheirManualTheReadmeAndTheLicences) {
    std::set<std::string> expected = {"README.txt",       "LICENSE.txt",    "LICENSE-libpng.txt",
                                      "LICENSE-zlib.txt", "doc/index.html", "doc/bistabil.css"};
    for (const Page& page : kPages) {
        expected.insert("doc/" + Html(page));
        if (page.section == 1) expected.insert(std::string(page.name) + ".exe");
    }
    const std::set<std::string> held = FilesUnder(root_);
    for (const std::string& file : expected) EXPECT_EQ(1u, held.count(file)) << "lacks " << file;
    for (const std::string& file : held) EXPECT_EQ(1u, expected.count(file)) << "holds " << file;
}

// "&#x201C;" and the four named entities that mandoc writes, as UTF-8.
std::string DecodeEntities(const std::string& html) {
    std::string text;
    for (std::size_t at = 0; at < html.size();) {
        const std::size_t amp = html.find('&', at);
        text += html.substr(at, amp - at);
        if (amp == std::string::npos) break;
        const std::size_t end = html.find(';', amp);
        if (end == std::string::npos) throw std::runtime_error("an & that ends no entity");
        const std::string entity = html.substr(amp + 1, end - amp - 1);
        at = end + 1;
        if (entity == "amp") {
            text += '&';
        } else if (entity == "lt") {
            text += '<';
        } else if (entity == "gt") {
            text += '>';
        } else if (entity == "quot") {
            text += '"';
        } else if (entity.size() > 2 && entity[0] == '#' && entity[1] == 'x') {
            const unsigned long code = std::stoul(entity.substr(2), nullptr, 16);
            if (code < 0x80) {
                text += static_cast<char>(code);
            } else if (code < 0x800) {
                text += static_cast<char>(0xC0 | (code >> 6));
                text += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                text += static_cast<char>(0xE0 | (code >> 12));
                text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                text += static_cast<char>(0x80 | (code & 0x3F));
            }
        } else {
            throw std::runtime_error("an entity the test does not decode: &" + entity + ";");
        }
    }
    return text;
}

// The text without any of its spaces, line ends and no-break spaces: the two formats break
// lines and indent alike nowhere, but must show the same characters in the same order.
std::string Unspaced(const std::string& text) {
    static const std::regex space("[ \t\r\n\f\v]|\xC2\xA0");
    return std::regex_replace(text, space, "");
}

// What a page of the zip says: the text of its manual-text part, the page itself.
std::string HtmlText(const std::string& html) {
    const std::size_t start = html.find("<div class=\"manual-text\">");
    const std::size_t end = html.rfind("</div>");
    if (start == std::string::npos || end == std::string::npos || end < start) {
        throw std::runtime_error("no manual-text part");
    }
    static const std::regex tag("<[^>]*>");
    return Unspaced(DecodeEntities(std::regex_replace(html.substr(start, end - start), tag, "")));
}

bool IsUtf8Continuation(char byte) { return (byte & 0xC0) == 0x80; }

// What the manual page says as man shows it in a UTF-8 terminal, between its title and footer
// lines: bold and underlining (a character struck over itself, an underscore struck over one)
// undone, and the bullets of lists, which HTML draws by itself, left out.
std::string TerminalText(const std::string& shown) {
    std::string plain;
    for (const char byte : shown) {
        if (byte != '\b') {
            plain += byte;
            continue;
        }
        // Drop the character struck over, which may take several bytes.
        while (!plain.empty() && IsUtf8Continuation(plain.back())) plain.pop_back();
        if (!plain.empty()) plain.pop_back();
    }
    std::vector<std::string> lines = Lines(plain);
    if (lines.size() < 3) throw std::runtime_error("mandoc printed no page");
    std::string text;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        static const std::regex bullet("^([ ]*)\xE2\x80\xA2");
        text += std::regex_replace(lines[i], bullet, "$1") + "\n";
    }
    return Unspaced(text);
}

// The pages that a manual page's SEE ALSO section names: ".BR NAME (S)".
std::set<std::string> SeeAlso(const std::string& source) {
    std::set<std::string> named;
    bool inside = false;
    static const std::regex reference(R"(^\.BR ([^ ]+) \(([0-9])\))");
    for (const std::string& line : Lines(source)) {
        if (line.rfind(".SH", 0) == 0) {
            inside = line == ".SH \"SEE ALSO\"" || line == ".SH SEE ALSO";
        }
        std::smatch match;
        if (inside && std::regex_search(line, match, reference)) {
            named.insert(std::regex_replace(match[1].str(), std::regex(R"(\\-)"), "-") + "." +
                         match[2].str());
        }
    }
    return named;
}

TEST_F(ZipTest, EachPageSaysWhatItsManualPageSays) {
    BISTABIL_SKIP_WITHOUT(MissingPrograms({"mandoc"}));
    TempDir dir;
    for (const Page& page : kPages) {
        SCOPED_TRACE(page.source);
        const std::string html = ReadFile(root_ / "doc" / Html(page));
        ASSERT_FALSE(html.empty());
        const RunResult shown =
            RunProgram({"mandoc", "-T", "utf8", page.windows_source}, dir.path());
        ASSERT_EQ(0, shown.exit_status) << shown.err;
        const std::string expected = TerminalText(shown.out);
        const std::string text = HtmlText(html);
        if (text != expected) {
            std::size_t at = 0;
            while (at < text.size() && at < expected.size() && text[at] == expected[at]) ++at;
            const std::size_t from = at < 60 ? 0 : at - 60;
            ADD_FAILURE() << "the page differs from character " << at << ", without spaces:\n"
                          << "  zip:  ..." << text.substr(from, 120) << "\n"
                          << "  page: ..." << expected.substr(from, 120);
        }
        // Every page it refers the reader to that the zip holds is a link to it.
        const std::size_t see_also = html.find("id=\"SEE_ALSO\"");
        ASSERT_NE(std::string::npos, see_also) << "no SEE ALSO";
        const std::string tail = html.substr(see_also);
        for (const std::string& named : SeeAlso(ReadFile(page.source))) {
            for (const Page& other : kPages) {
                const std::string name =
                    std::string(other.name) + "." + std::to_string(other.section);
                if (named != name) continue;
                EXPECT_NE(std::string::npos, tail.find("href=\"" + Html(other) + "\""))
                    << "SEE ALSO does not link " << named;
            }
        }
        for (const Page& other : kPages) {
            const std::string unlinked =
                "<b>" + std::string(other.name) + "</b>(" + std::to_string(other.section) + ")";
            EXPECT_EQ(std::string::npos, html.find(unlinked)) << "not a link: " << unlinked;
        }
    }
}

// The values of a page's href attributes.
std::vector<std::string> Links(const std::string& html) {
    static const std::regex href("href=\"([^\"]*)\"");
    std::vector<std::string> links;
    for (std::sregex_iterator it(html.begin(), html.end(), href), end; it != end; ++it) {
        links.push_back(DecodeEntities((*it)[1]));
    }
    return links;
}

TEST_F(ZipTest, EveryRelativeLinkResolvesInsideTheZip) {
    const std::set<std::string> held = FilesUnder(root_);
    int relative = 0;
    for (const std::string& file : held) {
        if (fs::path(file).extension() != ".html") continue;
        SCOPED_TRACE(file);
        const std::string html = ReadFile(root_ / file);
        for (const std::string& link : Links(html)) {
            if (std::regex_search(link, std::regex("^[A-Za-z][A-Za-z0-9+.-]*:"))) continue;
            ++relative;
            const std::size_t hash = link.find('#');
            const std::string target = link.substr(0, hash);
            const std::string fragment = hash == std::string::npos ? "" : link.substr(hash + 1);
            const std::string resolved =
                target.empty()
                    ? file
                    : (fs::path(file).parent_path() / target).lexically_normal().generic_string();
            ASSERT_EQ(1u, held.count(resolved)) << link << " leads to no file of the zip";
            if (!fragment.empty()) {
                EXPECT_NE(std::string::npos,
                          ReadFile(root_ / resolved).find("id=\"" + fragment + "\""))
                    << link << ": " << resolved << " has no such anchor";
            }
        }
    }
    EXPECT_GT(relative, 0) << "no relative links at all";
    // The index lists every page.
    const std::vector<std::string> listed = Links(ReadFile(root_ / "doc/index.html"));
    for (const Page& page : kPages) {
        EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), Html(page)))
            << "the index does not list " << Html(page);
    }
}

// Every page links the zip's one stylesheet, which the zip holds beside it.
TEST_F(ZipTest, EveryPageLinksTheStylesheet) {
    ASSERT_TRUE(fs::is_regular_file(root_ / "doc/bistabil.css"));
    for (const std::string& file : FilesUnder(root_)) {
        if (fs::path(file).extension() != ".html") continue;
        SCOPED_TRACE(file);
        const std::vector<std::string> links = Links(ReadFile(root_ / file));
        EXPECT_NE(links.end(), std::find(links.begin(), links.end(), "bistabil.css"));
    }
}

// The examples of a manual page, each the lines between its .EX and .EE that are no request,
// in the order the page's <pre> blocks show them.
std::vector<std::vector<std::string>> Examples(const std::string& source) {
    std::vector<std::vector<std::string>> examples;
    bool inside = false;
    for (const std::string& line : Lines(source)) {
        if (line == ".EX") {
            inside = true;
            examples.emplace_back();
        } else if (line == ".EE") {
            inside = false;
        } else if (inside && line.rfind('.', 0) != 0) {
            examples.back().push_back(line);
        }
    }
    return examples;
}

bool IsBlank(const std::string& line) {
    return line.find_first_not_of(" \t\xA0") == std::string::npos;
}

// %XX undone, as encodeURIComponent wrote it.
std::string UriDecoded(const std::string& text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// What the page shows, as the script below measures it once Chromium has laid it out: the
// window's width and the page's, then the text of each <pre> as the browser renders it.
struct Rendered {
    int window_width = 0;
    int page_width = 0;
    std::vector<std::vector<std::string>> blocks;
};

constexpr char kMeasure[] = R"(<script>
(function () {
  var root = document.documentElement;
  var parts = [root.clientWidth, root.scrollWidth];
  document.querySelectorAll("pre").forEach(function (pre) { parts.push(pre.innerText); });
  var out = document.createElement("div");
  out.id = "bistabil-measured";
  out.textContent = parts.map(encodeURIComponent).join(" ");
  document.body.appendChild(out);
})();
</script>
)";

// Each page opened in Debian's headless Chromium, 1000 pixels wide, as a reader of the unpacked
// zip opens it: no page is wider than the window (a long line scrolls inside its block), and no
// example shows a line, empty or not, that its manual page does not hold (mandoc's <br/>
// inside <pre> doubled every line break).
TEST_F(ZipTest, PagesFitAThousandPixelsInChromiumAndShowTheirExamplesAsWritten) {
    BISTABIL_SKIP_WITHOUT(MissingPrograms({"chromium"}));
    TempDir dir;
    fs::copy(root_ / "doc", dir / "doc", fs::copy_options::recursive);
    std::vector<std::pair<std::string, const char*>> pages = {{"index.html", nullptr}};
    for (const Page& page : kPages) pages.emplace_back(Html(page), page.windows_source);
    RunOptions options;
    // Chromium's own files go to the test's folder, not the home directory.
    options.environment = {"HOME=" + dir.path().string(),
                           "XDG_CONFIG_HOME=" + (dir / "config").string(),
                           "XDG_CACHE_HOME=" + (dir / "cache").string()};
    for (const auto& [html, source] : pages) {
        SCOPED_TRACE(html);
        // The page with the script at its end, which runs after the stylesheet is in.
        std::string text = ReadFile(dir / "doc" / html);
        const std::size_t body_end = text.rfind("</body>");
        ASSERT_NE(std::string::npos, body_end);
        text.insert(body_end, kMeasure);
        const fs::path measured = dir / "doc" / ("measured-" + html);
        std::ofstream(measured, std::ios::binary) << text;

        std::vector<std::string> argv = {"chromium",
                                         "--headless",
                                         "--disable-gpu",
                                         "--disable-quic",
                                         "--no-first-run",
                                         "--disable-background-networking",
                                         "--disable-component-update",
                                         "--disable-sync",
                                         "--user-data-dir=" + (dir / "profile").string(),
                                         "--window-size=1000,800",
                                         "--dump-dom",
                                         "file://" + measured.string()};
        if (geteuid() == 0) argv.insert(argv.begin() + 1, "--no-sandbox");
        const RunResult run = RunProgram(argv, dir.path(), options);
        ASSERT_EQ(0, run.exit_status) << run.err;
        std::smatch found;
        ASSERT_TRUE(std::regex_search(run.out, found,
                                      std::regex("<div id=\"bistabil-measured\">([^<]*)</div>")))
            << run.err;
        std::vector<std::string> parts;
        std::istringstream words(found[1].str());
        for (std::string word; words >> word;) parts.push_back(UriDecoded(word));
        ASSERT_GE(parts.size(), 2u);
        Rendered rendered{std::stoi(parts[0]), std::stoi(parts[1]), {}};
        for (std::size_t i = 2; i < parts.size(); ++i) {
            std::vector<std::string> lines = Lines(parts[i]);
            if (!lines.empty() && lines.back().empty()) lines.pop_back();
            rendered.blocks.push_back(lines);
        }

        // Within a scroll bar's width of the 1000 pixels asked for.
        EXPECT_GT(rendered.window_width, 950);
        EXPECT_LE(rendered.page_width, rendered.window_width) << "the page scrolls sideways";
        if (source == nullptr) continue;
        const std::vector<std::vector<std::string>> examples = Examples(ReadFile(source));
        ASSERT_EQ(examples.size(), rendered.blocks.size());
        for (std::size_t i = 0; i < examples.size(); ++i) {
            SCOPED_TRACE("example " + std::to_string(i + 1) + ": " + examples[i].front());
            EXPECT_EQ(examples[i].size(), rendered.blocks[i].size());
            for (std::size_t line = 0; line < rendered.blocks[i].size(); ++line) {
                if (line >= examples[i].size() || !IsBlank(examples[i][line])) {
                    EXPECT_FALSE(IsBlank(rendered.blocks[i][line]))
                        << "an empty line the page lacks, as line " << line + 1;
                }
            }
        }
    }
}

// The .txt files open in Notepad: every line ends in CR LF, the last too.
TEST_F(ZipTest, TextFilesAreCrLfAndLicencesAreTextFiles) {
    for (const std::string& file : FilesUnder(root_)) {
        SCOPED_TRACE(file);
        if (file.rfind("LICENSE", 0) == 0) {
            EXPECT_EQ(".txt", fs::path(file).extension());
        }
        if (fs::path(file).extension() != ".txt") continue;
        const std::string text = ReadFile(root_ / file);
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ("\r\n", text.substr(text.size() - 2));
        for (std::size_t at = text.find('\n'); at != std::string::npos;
             at = text.find('\n', at + 1)) {
            ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << "a bare LF at byte " << at;
        }
    }
}

// Each program is listed, and shown at work: a line of its own that runs it, indented.
TEST_F(ZipTest, ReadmeShowsEveryProgramAtWorkAndWhereTheManualIs) {
    std::vector<std::string> lines = Lines(ReadFile(root_ / "README.txt"));
    for (std::string& line : lines) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    for (const Page& page : kPages) {
        if (page.section != 1) continue;
        SCOPED_TRACE(page.name);
        const std::string listed = std::string("  ") + page.name + ".exe ";
        const std::string run = std::string("  ") + page.name;
        bool is_listed = false;
        bool is_run = false;
        for (const std::string& line : lines) {
            is_listed = is_listed || line.rfind(listed, 0) == 0;
            is_run = is_run || line == run || line.rfind(run + " ", 0) == 0;
        }
        EXPECT_TRUE(is_listed) << "not in the list of programs";
        EXPECT_TRUE(is_run) << "never shown at work";
    }
    // Where the manual is, as a Windows path to a page that the zip holds.
    const std::string readme = ReadFile(root_ / "README.txt");
    static const std::regex named(R"(doc\\([A-Za-z0-9-]+\.html))");
    int pages = 0;
    for (std::sregex_iterator it(readme.begin(), readme.end(), named), end; it != end; ++it) {
        ++pages;
        EXPECT_TRUE(fs::exists(root_ / "doc" / (*it)[1].str())) << (*it)[0];
    }
    EXPECT_GT(pages, 0) << "the readme does not say where the manual is";
}

// Windows has no man: --help must name pages that the zip holds, each tool its own.
TEST_F(ZipTest, EachToolsHelpUnderWineNamesPagesTheZipHolds) {
    BISTABIL_SKIP_WITHOUT(MissingPrograms({"wine"}));
    TempDir dir;
    RunOptions options;
    options.environment = kWineEnvironment;
    for (const std::string& entry : kWineEnvironment) {
        if (entry.rfind("WINEPREFIX=", 0) == 0 &&
            !fs::exists(fs::path(entry.substr(11)) / "system.reg")) {
            GTEST_SKIP() << "needs the shared Wine prefix that ctest's fixture makes: run the "
                            "tests through ctest";
        }
    }
    static const std::regex html("[A-Za-z0-9-]+\\.html");
    for (const Page& page : kPages) {
        // bistabil takes no options: run with --help it writes FILE.txt.
        if (page.section != 1 || std::string(page.name) == "bistabil") continue;
        SCOPED_TRACE(page.name);
        const std::string exe = (root_ / (std::string(page.name) + ".exe")).string();
        const RunResult help = RunProgram({"wine", exe, "--help"}, dir.path(), options);
        ASSERT_EQ(0, help.exit_status) << help.err;
        EXPECT_EQ(std::string::npos, help.out.find("man ")) << help.out;
        EXPECT_NE(std::string::npos, help.out.find(" " + Html(page) + "\r\n")) << help.out;
        EXPECT_NE(std::string::npos, help.out.find("doc folder beside this program")) << help.out;
        for (std::sregex_iterator it(help.out.begin(), help.out.end(), html), end; it != end;
             ++it) {
            EXPECT_TRUE(fs::exists(root_ / "doc" / it->str())) << it->str() << " is not in the zip";
        }
    }
}

}  // namespace
