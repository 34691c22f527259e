// The tag reader: ExifTool's JSON report of one file turned into display
// entries, split into private and technical ones and sorted.
#include "reading/tag_reader.h"

#include <algorithm>

#include "reading/classification.h"
#include "reading/origin.h"
#include "system/file_system.h"
#include "system/json_text.h"
#include "system/regular_file.h"
#include "system/text.h"
#include "texts.h"

namespace blanko {

namespace {

// The reader's own description of a fault, without the "[json.exception.…] "
// identifier that means nothing to a person.
std::string reader_description(const nlohmann::json::exception& error) {
    std::string_view text = error.what();
    if (text.starts_with("[json.exception.")) {
        auto end = text.find("] ");
        if (end != std::string_view::npos) text.remove_prefix(end + 2);
    }
    return std::string(text);
}

std::expected<nlohmann::json, std::string> parse_report(const std::string& text) {
    // The JSON reader would skip a byte order mark; a report is only white
    // space and one value, so one is as wrong as any other stray character.
    if (text.starts_with("\xEF\xBB\xBF"))
        return std::unexpected(std::string(texts::UNREADABLE) +
                               "parse error at line 1, column 1: syntax error while parsing "
                               "value - unexpected byte order mark; expected '[', '{', or a "
                               "literal");
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        // Parse errors, and numbers beyond the range of a double.
        return std::unexpected(std::string(texts::UNREADABLE) + reader_description(error));
    }
}

// Values longer than this are shown shortened, with their full length: a
// hostile file can carry a value of many megabytes, which no one reads on a
// card and which would travel to the page whole.
constexpr std::size_t kLongestShownValue = 64 * 1024;

std::size_t count_code_points(std::string_view utf8) {
    return static_cast<std::size_t>(std::ranges::count_if(
        utf8, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The value cut at a character boundary, with a note of its whole length.
std::string shown_value(std::string value) {
    if (value.size() <= kLongestShownValue) return value;
    std::size_t characters = count_code_points(value);
    std::size_t cut = kLongestShownValue;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    value.resize(cut);
    value += texts::value_shortened(characters);
    value.shrink_to_fit();
    return value;
}

// The last line of a tool's message with text on it, bounded in length.
std::string last_line(std::string_view bytes) {
    std::string text = lossy_utf8(bytes);
    auto trimmed = trim_white_space(text);
    auto start = trimmed.find_last_of('\n');
    std::string line(
        trim_white_space(start == std::string_view::npos ? trimmed : trimmed.substr(start + 1)));
    if (line.size() > 300) line = lossy_utf8(line.substr(0, 300)) + " …";
    return line;
}

// Why ExifTool printed no report: its own words, or the reason why it could
// not run, rather than the JSON reader's "unexpected end of input".
std::string missing_report_cause(const Tools& tools, const ProcessOutput& output) {
    if (output.standard_error.find("Out of memory") != std::string::npos)
        return std::string(texts::EXIFTOOL_OUT_OF_MEMORY);
    auto script = tools.exiftool_script();
    if (script && !exists_following_links(*script))
        return texts::with_tool_message(texts::EXIFTOOL_MISSING, "perl",
                                        last_line(output.standard_error));
    if (!trim_white_space(output.standard_error).empty())
        return std::string(texts::EXIFTOOL_SAYS) + last_line(output.standard_error);
    return texts::exiftool_no_report(output.exit_status);
}

bool is_skipped(std::string_view raw_tag) {
    return std::ranges::find(SKIPPED_TAGS, ascii_lower(raw_tag)) != SKIPPED_TAGS.end();
}

// By group, then display tag, byte by byte (std::string compares its
// characters as unsigned bytes, so "Z" < "a" < "é"); equal entries keep
// their order.
void sort_items(std::vector<MetaItem>& items) {
    std::ranges::stable_sort(items, [](const MetaItem& left, const MetaItem& right) {
        if (left.group != right.group) return left.group < right.group;
        return left.tag < right.tag;
    });
}

}  // namespace

void add_private_entries(TagLists& lists, std::vector<MetaItem> entries) {
    if (entries.empty()) return;
    lists.private_items.insert(lists.private_items.end(), std::make_move_iterator(entries.begin()),
                               std::make_move_iterator(entries.end()));
    sort_items(lists.private_items);
}

std::string value_to_string(const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
    case Type::null: return {};
    case Type::boolean: return value.get<bool>() ? "true" : "false";
    case Type::number_integer: return std::to_string(value.get<std::int64_t>());
    case Type::number_unsigned: return std::to_string(value.get<std::uint64_t>());
    case Type::number_float: return format_double(value.get<double>());
    case Type::string: return value.get<std::string>();
    case Type::array: {
        std::string text;
        bool first = true;
        for (const auto& element : value) {
            if (!first) text += ", ";
            first = false;
            text += value_to_string(element);
        }
        return text;
    }
    case Type::object: return compact_json(value);
    default: return {};  // binary values never come from parsing text
    }
}

std::string display_tag(std::string_view raw_tag) {
    auto characters = code_points(raw_tag);
    std::string tag;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        char32_t current = characters[i];
        if (i > 0 && is_uppercase(current)) {
            char32_t previous = characters[i - 1];
            bool next_is_lowercase = i + 1 < characters.size() && is_lowercase(characters[i + 1]);
            // A word starts after a lower-case letter or a digit, and at the
            // last capital of a run that is followed by lower case ("GPSVersion").
            if (is_lowercase(previous) || (previous >= U'0' && previous <= U'9') ||
                (is_uppercase(previous) && next_is_lowercase))
                tag.push_back(' ');
        }
        append_utf8(tag, current);
    }
    return tag;
}

namespace {

// One file's object of ExifTool's report as the two lists.
TagLists tag_lists_from_object(const nlohmann::json& report) {
    // The object's members come in byte order of their names, and a name given
    // twice holds the last value: both are the JSON reader's doing.
    // Some group names mean different things in different formats (a
    // track of a Matroska file or of a QuickTime one): the file's type,
    // as ExifTool recognised it, tells which.
    auto file_type_member = report.find("File:FileType");
    std::string_view file_type;
    if (file_type_member != report.end() && file_type_member->is_string())
        file_type = file_type_member->get_ref<const std::string&>();
    TagLists lists;
    for (const auto& [name, value] : report.items()) {
        if (name == "SourceFile") continue;
        auto colon = name.find(':');
        std::string_view group = colon == std::string::npos
                                     ? std::string_view()
                                     : std::string_view(name).substr(0, colon);
        std::string_view raw_tag = colon == std::string::npos
                                       ? std::string_view(name)
                                       : std::string_view(name).substr(colon + 1);
        if (is_skipped(raw_tag)) continue;
        auto value_text = shown_value(value_to_string(value));
        if (trim_white_space(value_text).empty()) continue;
        bool technical = is_technical(group, raw_tag, value_text, file_type);
        MetaItem item{std::string(group), display_tag(raw_tag), std::move(value_text)};
        (technical ? lists.technical_items : lists.private_items).push_back(std::move(item));
    }
    sort_items(lists.private_items);
    sort_items(lists.technical_items);
    return lists;
}

}  // namespace

std::expected<TagLists, std::string> tag_lists_from_report(std::string_view standard_output) {
    auto document = parse_report(lossy_utf8(standard_output));
    if (!document) return std::unexpected(document.error());
    if (!document->is_array() || document->empty() || !document->front().is_object())
        return std::unexpected(std::string(texts::NO_METADATA));
    return tag_lists_from_object(document->front());
}

std::expected<TagLists, std::string> read_tags(const Tools& tools, const std::string& path,
                                               const ProcessRunner& run) {
    // A pipe or a device would keep ExifTool waiting, and a missing file or
    // a link loop is better told by the file system than by an empty report.
    if (auto file = resolve_regular_file(path); !file)
        return std::unexpected(std::string(texts::UNREADABLE) + file.error());
    ProcessSpec exiftool = tools.exiftool();
    for (std::string_view argument : {"-j", "-G1", "-a", "-api", "largefilesupport=1"})
        exiftool.arguments.emplace_back(argument);
    exiftool.arguments.push_back(path_argument(path));
    // The exit status and standard error are not looked at: ExifTool's
    // problems show in its report, or as a report that is missing.
    auto output = run(exiftool);
    if (!output) return std::unexpected(std::string(texts::EXIFTOOL_NOT_RUNNABLE) + output.error());
    if (output->stalled)
        return std::unexpected(std::string(texts::UNREADABLE) + texts::tool_stalled("exiftool"));
    if (output->over_cpu_limit)
        return std::unexpected(std::string(texts::UNREADABLE) + texts::tool_over_time("exiftool"));
    if (output->output_cut_short)
        return std::unexpected(std::string(texts::UNREADABLE) +
                               std::string(texts::REPORT_TOO_LARGE));
    if (trim_white_space(lossy_utf8(output->standard_output)).empty())
        return std::unexpected(std::string(texts::UNREADABLE) +
                               missing_report_cause(tools, *output));
    auto lists = tag_lists_from_report(output->standard_output);
    // Beside the file's bytes, where ExifTool does not look.
    if (lists) add_private_entries(*lists, origin_entries(path));
    return lists;
}

std::vector<std::optional<TagLists>> read_tags_together(const Tools& tools,
                                                        const std::vector<std::string>& paths,
                                                        const ProcessRunner& run) {
    std::vector<std::optional<TagLists>> lists(paths.size());
    if (paths.empty()) return lists;
    ProcessSpec exiftool = tools.exiftool();
    for (std::string_view argument : {"-j", "-G1", "-a", "-api", "largefilesupport=1"})
        exiftool.arguments.emplace_back(argument);
    for (const auto& path : paths) exiftool.arguments.push_back(path_argument(path));
    auto output = run(exiftool);
    if (!output || output->stalled || output->over_cpu_limit || output->output_cut_short)
        return lists;
    auto document = parse_report(lossy_utf8(output->standard_output));
    if (!document || !document->is_array()) return lists;
    // Each object names its file as it was given, "./" included.
    for (const auto& report : *document) {
        auto source = report.find("SourceFile");
        if (!report.is_object() || source == report.end() || !source->is_string()) continue;
        const auto& name = source->get_ref<const std::string&>();
        for (std::size_t index = 0; index < paths.size(); ++index)
            if (!lists[index] && path_argument(paths[index]) == name)
                lists[index] = tag_lists_from_object(report);
    }
    return lists;
}

}  // namespace blanko
