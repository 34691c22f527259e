// Straight-line code over results that are either a value or a message.
#pragma once

#include <expected>
#include <utility>

// Evaluates `expression`, an std::expected. On failure the enclosing function
// returns its error at once; otherwise `name` holds the result:
//     BLANKO_TRY(paths, decode_texts(arguments, "paths"));
//     use(*paths);
#define BLANKO_TRY(name, expression) \
    auto name = (expression);        \
    if (!name) return std::unexpected(std::move(name).error())
