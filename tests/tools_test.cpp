/*
 * Checks how the tool directory is chosen, how a single program is looked up in a list of folders,
 * and which command line and environment start ExifTool. The tests of directory choice and folder
 * order build small trees in a temporary folder and compare the path that comes back. The ExifTool
 * tests inspect the ProcessSpec, and the last one also runs it, so it needs the real tool
 * directory and a working Perl.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_support.h"

namespace blanko {
namespace {

using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;

TEST(Tools, tools_below_the_resource_directory_comes_before_resources_tools) {
    TempDir dir;
    test::empty_tool_dir(dir.path() / "resources" / "tools");
    EXPECT_EQ(Tools::locate(AppHandle{.resource_dir = dir.path()}).tool_dir,
              dir.path() / "resources" / "tools");
    // Added only now, while resources/tools still exists: the first expectation needs the fallback
    // alone, the second needs both so that the order decides.
    test::empty_tool_dir(dir.path() / "tools");
    EXPECT_EQ(Tools::locate(AppHandle{.resource_dir = dir.path()}).tool_dir, dir.path() / "tools");
}

TEST(Tools, without_a_tool_directory_below_the_resources_the_source_tree_is_used) {
    TempDir dir;
    EXPECT_EQ(Tools::locate(AppHandle{.resource_dir = dir.path()}).tool_dir,
              test::real_tools().tool_dir);
    EXPECT_EQ(Tools::locate(AppHandle{}).tool_dir, test::real_tools().tool_dir);
}

// A candidate counts when its bin/qpdf exists after links are followed, whatever kind of entry it
// is; an empty folder and a link to an empty file both pass.
TEST(Tools, the_qpdf_marker_may_be_a_folder_or_a_link_but_not_a_dangling_link) {
    TempDir dir;
    fs::create_directories(dir.path() / "folder" / "bin" / "qpdf");
    fs::create_directories(dir.path() / "linked" / "bin");
    write_file(dir.path() / "program", "");
    fs::create_symlink(dir.path() / "program", dir.path() / "linked" / "bin" / "qpdf");
    fs::create_directories(dir.path() / "dangling" / "bin");
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling" / "bin" / "qpdf");

    EXPECT_EQ(Tools::locate_among({dir.path() / "folder"}).tool_dir, dir.path() / "folder");
    EXPECT_EQ(Tools::locate_among({dir.path() / "linked"}).tool_dir, dir.path() / "linked");
    EXPECT_EQ(Tools::locate_among({dir.path() / "dangling"}).tool_dir, std::nullopt);
    // An unusable candidate is skipped, not fatal: the search goes on to the next in the list.
    EXPECT_EQ(Tools::locate_among({dir.path() / "dangling", dir.path() / "linked"}).tool_dir,
              dir.path() / "linked");
}

TEST(Tools, a_program_is_found_in_the_first_folder_that_holds_it_executable_or_not) {
    TempDir dir;
    for (auto folder : {"first", "second"}) fs::create_directory(dir.path() / folder);
    std::string first = dir / "first/", second = dir / "second/";
    write_file(dir.path() / "second" / "tool", "");
    EXPECT_EQ(find_tool_in("tool", {first, second}), dir.path() / "second" / "tool");
    write_file(dir.path() / "first" / "tool", "");  // not executable: still the one
    EXPECT_EQ(find_tool_in("tool", {first, second}), dir.path() / "first" / "tool");
    EXPECT_EQ(find_tool_in("other", {first, second}), std::nullopt);

    // Since the lookup ignores the execute permission, its lack shows only at the start, as error
    // 13 from the system, and not as a program that was not found.
    auto started = run_process(ProcessSpec{.program = (dir.path() / "first" / "tool").string()});
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(),
              "Programm nicht ausführbar: keine Berechtigung (Permission denied (os error 13))");
}

TEST(Tools, the_system_folders_are_searched_and_path_is_not) {
    EXPECT_EQ(find_tool_opt("perl"), fs::path("/usr/bin/perl"));
    EXPECT_EQ(find_tool_opt("blanko-no-such-tool"), std::nullopt);
}

TEST(Tools, exiftool_from_a_tool_directory_runs_the_script_with_the_system_perl) {
    // Built straight from a path that need not exist, because only the composed command is
    // compared and nothing is started.
    Tools tools{fs::path("/opt/blanko/tools")};
    auto exiftool = tools.exiftool();
    EXPECT_EQ(exiftool.program, "/usr/bin/perl");
    EXPECT_EQ(exiftool.arguments,
              std::vector<std::string>{"/opt/blanko/tools/exiftool/bin/exiftool"});
    using Variables = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(exiftool.environment,
              (Variables{{"PERL5LIB", "/opt/blanko/tools/exiftool/lib/perl5"}}));
}

TEST(Tools, exiftool_without_a_tool_directory_is_the_system_program_alone) {
    auto exiftool = Tools{}.exiftool();
    auto found = find_tool_opt("exiftool");
    // Holds on machines with and without ExifTool: if the lookup finds nothing, the bare name is
    // the program.
    EXPECT_EQ(exiftool.program, found ? found->string() : std::string("exiftool"));
    EXPECT_TRUE(exiftool.arguments.empty());
    EXPECT_TRUE(exiftool.environment.empty());
}

TEST(Tools, the_real_tool_directory_runs_exiftool_with_its_library_replacing_perl5lib) {
    ::setenv("PERL5LIB", "/nonexistent/inherited", 1);
    auto exiftool = test::real_tools().exiftool();
    exiftool.arguments.push_back("-ver");
    // Placed before the script path, so Perl runs the -e code, prints the variable and exits; the
    // script and -ver are left as plain arguments.
    exiftool.arguments.insert(exiftool.arguments.begin(), {"-e", "print $ENV{PERL5LIB}; exit"});
    // Must run while the inherited value is set. The variable is removed before the ASSERT, which
    // would leave the test on failure and let it leak into later tests.
    auto output = run_process(exiftool);
    ::unsetenv("PERL5LIB");
    ASSERT_TRUE(output.has_value()) << output.error();
    // Exact equality also rules out a value that joins the inherited path to the tool's own.
    EXPECT_EQ(output->standard_output,
              (*test::real_tools().tool_dir / "exiftool" / "lib" / "perl5").string());
}

}  // namespace
}  // namespace blanko
