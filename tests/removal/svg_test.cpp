/*
 * Runs the SVG cleaning against drawings built as strings: clean_svg is called on the text
 * directly, while clean_one and clean_files work on files in a temporary folder. The first test
 * reads the entries, cleans the file in place, then checks the bytes and a rendering against those
 * taken before. The other tests cover link shortening, drawings that must be refused or kept from
 * loading files, and a drawing that needs no change. Tests that clean files need the real command
 * line tools, and what they compare with must be taken before cleaning, which overwrites the
 * drawing.
 */
#include "removal/svg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "reading/reading.h"
#include "removal/pipeline.h"
#include "removal/removal.h"
#include "support/test_support.h"

namespace blanko {
namespace {

using test::folder_entries;
using test::read_file;
using test::real_tools;
using test::run_ok;
using test::TempDir;
using test::write_file;

// A drawing as Inkscape saves it, with a name, dates, a company and paths of
// the author's disk planted wherever the editor puts them. `picture` is the
// whole path of a picture it links to.
std::string inkscape_drawing(const std::string& picture) {
    return R"svg(<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<!-- Created with Inkscape (http://www.inkscape.org/) by Max Mustermann -->
<svg width="200" height="100" viewBox="0 0 200 100" version="1.1" id="svg5"
   inkscape:version="1.2.2 (b0a8486541, 2022-12-01)"
   sodipodi:docname="Geheimplan-Mustermann.svg"
   inkscape:export-filename="/home/max/Bilder/Geheimplan.png"
   inkscape:export-xdpi="96" inkscape:export-ydpi="96"
   xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"
   xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd"
   xmlns:xlink="http://www.w3.org/1999/xlink" xmlns="http://www.w3.org/2000/svg"
   xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"
   xmlns:cc="http://creativecommons.org/ns#" xmlns:dc="http://purl.org/dc/elements/1.1/">
  <title id="title1">Plan</title>
  <sodipodi:namedview id="namedview7" pagecolor="#ffffff" inkscape:current-layer="layer1" />
  <metadata id="metadata1">
    <rdf:RDF>
      <cc:Work rdf:about="">
        <dc:creator><cc:Agent><dc:title>Max Mustermann</dc:title></cc:Agent></dc:creator>
        <dc:date>2023-05-01</dc:date>
        <dc:publisher><cc:Agent><dc:title>Muster GmbH</dc:title></cc:Agent></dc:publisher>
      </cc:Work>
    </rdf:RDF>
  </metadata>
  <g inkscape:label="Ebene 1" inkscape:groupmode="layer" id="layer1">
    <rect style="fill:#ff0000" id="rect1" width="80" height="60" x="10" y="20"
       inkscape:export-filename="/home/max/rect.png" inkscape:export-xdpi="300"
       inkscape:export-ydpi="300"/>
    <!-- Notiz: Entwurf für Erika -->
    <circle style="fill:#0000ff" cx="150" cy="50" r="30" id="c1"/>
    <text x="10" y="95" style="font-size:8px">Plan &amp; Skizze</text>
    <image xlink:href="file://)svg" +
           picture + R"svg(" sodipodi:absref=")svg" + picture +
           R"svg(" x="100" y="5" width="20" height="20" id="image1"/>
    <use xlink:href="#c1" x="-30" id="use1"/>
  </g>
</svg>
)svg";
}

// Gives the bytes of the PNG file, so two results are equal only if the whole files are. The PNG
// stays in the folder under the name the caller chose.
std::string rendered(const std::string& drawing, const std::string& png) {
    run_ok("/usr/bin/rsvg-convert", {"-o", png, drawing});
    return read_file(png);
}

// Keeps order and duplicates, so an entry listed twice is still seen twice by the counts below.
std::vector<std::string> entries_of(const std::vector<MetaItem>& items) {
    std::vector<std::string> texts;
    for (const auto& item : items)
        texts.push_back(item.group + " · " + item.tag + ": " + item.value);
    return texts;
}

TEST(SvgRoad, an_inkscape_drawing_loses_every_planted_trace_and_draws_the_same) {
    TempDir dir;
    const std::string picture = dir / "urlaub.png";
    // The linked picture must exist beside the drawing. Were it missing, both renderings would
    // lack it and their equality would say nothing about the shortened link.
    run_ok("/usr/bin/convert", {"-size", "10x10", "xc:#30c080", picture});
    const std::string path = dir / "Plan.svg";
    write_file(path, inkscape_drawing(picture));
    // Has to come before cleaning, which writes over this same path.
    const std::string before = rendered(path, dir / "before.png");

    auto reports = read_metadata(AppHandle{}, {path}, road_knowledge());
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].error, std::nullopt);
    std::vector<std::string> shown = entries_of(reports[0].private_items);
    // What ExifTool does not show, the road lists: comments, the editor's
    // attributes below the outermost element, links to the author's disk.
    for (const std::string& expected : std::vector<std::string>{
             "Zeichnung · Kommentar: Created with Inkscape (http://www.inkscape.org/) by Max "
             "Mustermann",
             "Zeichnung · Kommentar: Notiz: Entwurf für Erika",
             "Zeichnung · inkscape:export-filename: /home/max/rect.png",
             "Zeichnung · sodipodi:absref: " + picture,
             "Zeichnung · xlink:href: file://" + picture})
        EXPECT_NE(std::ranges::find(shown, expected), shown.end()) << expected;
    // What ExifTool shows is not listed twice.
    EXPECT_EQ(std::ranges::count_if(shown,
                                    [](const std::string& entry) {
                                        // An entry with either spelling counts once, so the total
                                        // of 1 fails both when the name is missing and when it is
                                        // listed a second time in the other spelling.
                                        return entry.find("Docname") != entry.npos ||
                                               entry.find("docname") != entry.npos;
                                    }),
              1);

    auto results = clean_files(AppHandle{}, {path}, PreserveMtime::No, WorkOnCopy::No);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, std::nullopt);
    EXPECT_EQ(entries_of(results[0].remaining), std::vector<std::string>{});
    // Ties the two calls together: the count reported as removed must match what was listed before
    // cleaning.
    EXPECT_EQ(results[0].removed, reports[0].private_items.size());

    // The raw bytes are searched as well, since an empty list of remaining entries covers only
    // what the reading recognises. The temporary folder's path is among the words because both
    // picture links carried it.
    std::string cleaned = read_file(path);
    for (std::string_view planted :
         {"Mustermann", "Muster GmbH", "2023-05-01", "Erika", "/home/max", "Geheimplan",
          "b0a8486541", "2022-12-01", "export-", dir.path().c_str(), "metadata", "rdf:RDF", "<!--"})
        EXPECT_EQ(cleaned.find(planted), std::string::npos) << planted;
    // What is drawn stays: the picture is found beside the drawing by its name.
    EXPECT_NE(cleaned.find(R"(xlink:href="urlaub.png")"), std::string::npos);
    // A link to a shape in the same drawing must survive, otherwise the second circle would
    // vanish.
    EXPECT_NE(cleaned.find(R"(xlink:href="#c1")"), std::string::npos);
    EXPECT_NE(cleaned.find("Plan &amp; Skizze"), std::string::npos);
    EXPECT_EQ(rendered(path, dir / "after.png"), before);
    // The output must itself be readable as a drawing when cleaned again.
    EXPECT_TRUE(clean_svg(cleaned).has_value());
}

TEST(SvgRoad, links_lose_only_the_path_of_the_authors_disk) {
    // `kept` is the link expected afterwards; where it equals `link`, nothing may be reported as
    // removed.
    struct Case {
        std::string link;
        std::string kept;
    };
    // The first four are absolute and shrink to the last part after a slash or backslash, with %20
    // left encoded. The rest must stay whole: cutting the data link at its last slash would leave
    // png;base64,... and lose the picture.
    const std::vector<Case> cases{
        {"file:///home/max/Bilder/urlaub.png", "urlaub.png"},
        {"/home/max/Bilder/urlaub.png", "urlaub.png"},
        {R"(C:\Users\Max\Bilder\urlaub.png)", "urlaub.png"},
        {"file:///C:/Users/Max/urlaub%20alt.png", "urlaub%20alt.png"},
        {"urlaub.png", "urlaub.png"},
        {"bilder/urlaub.png", "bilder/urlaub.png"},
        {"#figur", "#figur"},
        {"https://example.org/bild.png", "https://example.org/bild.png"},
        {"data:image/png;base64,iVBORw0KGgo=", "data:image/png;base64,iVBORw0KGgo="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        for (std::string attribute : {"href", "xlink:href"}) {
            // The link is inserted without escaping, so the table may hold no quote, ampersand or
            // less-than sign.
            std::string drawing = R"(<svg xmlns="http://www.w3.org/2000/svg" )"
                                  R"(xmlns:xlink="http://www.w3.org/1999/xlink"><image )" +
                                  attribute + "=\"" + c.link + "\"/></svg>";
            auto cleaning = clean_svg(drawing);
            ASSERT_TRUE(cleaning.has_value()) << cleaning.error();
            // The search includes both quotes, so an uncut /home/max/Bilder/urlaub.png does not
            // pass merely because it ends in urlaub.png.
            EXPECT_NE(cleaning->cleaned.find(attribute + "=\"" + c.kept + "\""), std::string::npos)
                << cleaning->cleaned;
            EXPECT_EQ(cleaning->entries.size(), c.link == c.kept ? 0u : 1u);
        }
    }
}

// The drawing is read without loading anything it names and within bounds:
// an entity naming a file of the reader's disk stays a reference; entities
// that multiply, a drawing nested beyond libxml2's depth or no XML at all are
// refused with their reason.
TEST(SvgRoad, hostile_drawings_reach_nothing_beyond_themselves) {
    TempDir dir;
    // The file really exists, so its text would turn up in the result if the entity were loaded.
    write_file(dir / "geheim.txt", "Kontostand 12345");
    // The second entity is internal and supplies the root's namespace; the drawing must be
    // accepted although the namespace is written as a reference.
    std::string entity =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n<!ENTITY geheim SYSTEM \"file://" +
        (dir / "geheim.txt") +
        "\">\n<!ENTITY ns_svg \"http://www.w3.org/2000/svg\">\n]>\n"
        "<svg xmlns=\"&ns_svg;\"><!-- Max --><text>&geheim;</text></svg>\n";
    auto cleaning = clean_svg(entity);
    ASSERT_TRUE(cleaning.has_value()) << cleaning.error();
    EXPECT_EQ(cleaning->cleaned.find("Kontostand"), std::string::npos);
    EXPECT_NE(cleaning->cleaned.find("<text>&geheim;</text>"), std::string::npos);
    // Shows that the drawing was truly cleaned and not just handed back with its entities
    // untouched.
    EXPECT_EQ(cleaning->cleaned.find("Max"), std::string::npos);

    // Each level names the one below ten times, so l9 stands for 10^9 copies of "ha", about 2 GB
    // from less than a kilobyte of text.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n<!ENTITY l0 \"ha\">\n";
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "\">\n";
    }
    laughs += "]>\n<svg xmlns=\"http://www.w3.org/2000/svg\"><text>&l9;</text></svg>\n";
    std::string deep = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
    // The groups are never closed either, but the expected reason demands that the depth is
    // reported first.
    for (int i = 0; i < 300; ++i) deep += "<g>";
    struct Case {
        std::string name;
        std::string drawing;
        std::string reason;
    };
    // Each reason is only a beginning, which leaves the rest of libxml2's wording open. The last
    // case is well-formed XML, so it must be refused for its content and not by the parser.
    const std::vector<Case> cases{
        {"lachen.svg", laughs, "SVG-Zeichnung nicht lesbar (libxml2: "},
        {"tief.svg", deep, "SVG-Zeichnung nicht lesbar (libxml2: Excessive depth in document"},
        {"kaputt.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><g></svg>",
         "SVG-Zeichnung nicht lesbar (libxml2: "},
        {"html.svg", "<html><body>kein Bild</body></html>", "die Datei ist keine SVG-Zeichnung"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir / c.name;
        write_file(path, c.drawing);
        auto outcome = clean_one(real_tools(), path, PreserveMtime::No, WorkOnCopy::No);
        ASSERT_FALSE(outcome.has_value());
        EXPECT_TRUE(
            outcome.error().starts_with("Nicht bereinigt, die Datei ist unverändert: " + c.reason))
            << outcome.error();
        EXPECT_EQ(read_file(path), c.drawing);
    }
    // The full listing also proves that no temporary file or copy is left after a refusal.
    EXPECT_EQ(folder_entries(dir.path()),
              (std::vector<std::string>{"geheim.txt", "html.svg", "kaputt.svg", "lachen.svg",
                                        "tief.svg"}));
}

TEST(SvgRoad, a_drawing_with_nothing_to_take_out_is_not_rewritten) {
    TempDir dir;
    std::string path = dir / "Kreis.svg";
    write_file(path,
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
               "<circle cx=\"5\" cy=\"5\" r=\"4\"/></svg>\n");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    auto outcome = clean_one(real_tools(), path, PreserveMtime::No, WorkOnCopy::No);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_EQ(outcome->removed, 0u);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // A new file moved over the old one would bring another inode number.
    EXPECT_EQ(after.st_ino, before.st_ino);
}

}  // namespace
}  // namespace blanko
