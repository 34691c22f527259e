#include "removal/html_parse.h"

#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

#include "texts.h"

namespace blanko {

namespace {

// What a page of this size may cost. Ordinary pages need about twenty times
// their size in memory and parse at several megabytes a second; the bounds
// leave ample room for them and stop pages built to exhaust the parser (one
// nesting level per tag makes its work grow with the square of the tags).
std::size_t memory_bound(std::size_t page_size) {
    constexpr std::size_t kBase = std::size_t{64} << 20;
    constexpr std::size_t kMost = std::size_t{1} << 30;
    return page_size > (kMost - kBase) / 32 ? kMost : kBase + 32 * page_size;
}

double seconds_bound(std::size_t page_size) {
    return 2.0 + static_cast<double>(page_size) / (1 << 20);
}

double thread_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Each allocation carries its size and its place in a list of all, so that
// the live total is known and everything can be freed at once, also after
// the parse was abandoned half-way.
struct alignas(std::max_align_t) Block {
    Block* previous;
    Block* next;
    std::size_t size;
};

}  // namespace

enum class Exceeded { Nothing, Memory, Time };

struct HtmlArena {
    Block* newest = nullptr;
    std::size_t live = 0;
    std::size_t memory_limit = 0;
    double time_limit = 0;  // the thread's processor time to stop at
    unsigned allocations = 0;
    Exceeded exceeded = Exceeded::Nothing;
    std::jmp_buf* escape = nullptr;

    HtmlArena() = default;
    HtmlArena(const HtmlArena&) = delete;
    HtmlArena& operator=(const HtmlArena&) = delete;
    ~HtmlArena() {
        while (newest) {
            Block* previous = newest->previous;
            std::free(newest);
            newest = previous;
        }
    }
};

namespace {

// Gumbo's allocator. Gumbo cannot be told that memory ran out, so a parse
// beyond its bounds is left by a jump back to parse_html, and the arena frees
// what it had. Nothing here or in gumbo (plain C) has a destructor to skip.
void* allocate(void* userdata, std::size_t size) {
    auto& arena = *static_cast<HtmlArena*>(userdata);
    // The clock is asked now and then: gumbo allocates for every token, and
    // the costly pages spend their time between tokens.
    if (++arena.allocations % 64 == 0 && thread_seconds() > arena.time_limit)
        arena.exceeded = Exceeded::Time;
    else if (size > arena.memory_limit - arena.live)
        arena.exceeded = Exceeded::Memory;
    Block* block = arena.exceeded == Exceeded::Nothing
                       ? static_cast<Block*>(std::malloc(sizeof(Block) + size))
                       : nullptr;
    if (!block) {
        if (arena.exceeded == Exceeded::Nothing) arena.exceeded = Exceeded::Memory;
        std::longjmp(*arena.escape, 1);
    }
    *block = Block{.previous = arena.newest, .next = nullptr, .size = size};
    if (arena.newest) arena.newest->next = block;
    arena.newest = block;
    arena.live += size;
    return block + 1;
}

void deallocate(void* userdata, void* pointer) {
    if (!pointer) return;
    auto& arena = *static_cast<HtmlArena*>(userdata);
    Block* block = static_cast<Block*>(pointer) - 1;
    if (block->previous) block->previous->next = block->next;
    if (block->next) block->next->previous = block->previous;
    if (arena.newest == block) arena.newest = block->previous;
    arena.live -= block->size;
    std::free(block);
}

// The parse itself, in a function of its own so that nothing with a
// destructor lives between the jump's start and its end.
GumboOutput* parse_in(HtmlArena& arena, const GumboOptions& options, std::string_view page) {
    std::jmp_buf escape;
    arena.escape = &escape;
    if (setjmp(escape) != 0) return nullptr;
    return gumbo_parse_with_options(&options, page.data(), page.size());
}

bool nests_deeper_than(const GumboNode& document, std::size_t limit) {
    std::vector<std::pair<const GumboNode*, std::size_t>> pending{{&document, 0}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > limit) return true;
        const GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT)
            children = &node->v.document.children;
        else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
            children = &node->v.element.children;
        if (children)
            for (unsigned i = 0; i < children->length; ++i)
                pending.emplace_back(static_cast<const GumboNode*>(children->data[i]), depth + 1);
    }
    return false;
}

}  // namespace

ParsedHtml::ParsedHtml(std::unique_ptr<HtmlArena> arena, GumboOutput* output)
    : arena_(std::move(arena)), output_(output) {}
ParsedHtml::ParsedHtml(ParsedHtml&&) noexcept = default;
ParsedHtml& ParsedHtml::operator=(ParsedHtml&&) noexcept = default;
// The tree goes with the arena: gumbo's own destruction recurses once per
// level, which a deep tree would not survive.
ParsedHtml::~ParsedHtml() = default;

Result<ParsedHtml> parse_html(std::string_view page) {
    auto arena = std::make_unique<HtmlArena>();
    arena->memory_limit = memory_bound(page.size());
    arena->time_limit = thread_seconds() + seconds_bound(page.size());
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = allocate;
    options.deallocator = deallocate;
    options.userdata = arena.get();
    // The parse errors are not read here, and gumbo keeps a copy of the
    // open elements with each: a deeply nested page would need gigabytes.
    options.max_errors = 0;
    GumboOutput* output = parse_in(*arena, options, page);
    if (!output)
        return std::unexpected(not_cleaned(std::string(
            arena->exceeded == Exceeded::Time ? texts::PAGE_TOO_SLOW : texts::PAGE_TOO_LARGE)));
    if (nests_deeper_than(*output->document, kDeepestHtmlNesting))
        return std::unexpected(not_cleaned(texts::page_too_deep(kDeepestHtmlNesting)));
    return ParsedHtml(std::move(arena), output);
}

}  // namespace blanko
