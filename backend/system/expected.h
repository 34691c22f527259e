// Straight-line code over results that are either a value or a failure.
#pragma once

#include <expected>
#include <utility>

// Evaluates `expression`, a std::expected. On failure the enclosing function
// returns its error at once; otherwise the whole is the expression's value:
//     auto paths = BLANKO_TRY(decode_texts(arguments, "paths"));
// (A statement expression, as GCC and Clang offer it; `__extension__` keeps
// -Wpedantic quiet about it.)
#define BLANKO_TRY(expression)                                                                \
    __extension__({                                                                           \
        auto&& blanko_try_result = (expression);                                              \
        if (!blanko_try_result) return std::unexpected(std::move(blanko_try_result).error()); \
        std::move(blanko_try_result).value();                                                 \
    })

// The same, the error first handed to `context`, whose result is what the
// enclosing function returns; it says where the error arose:
//     BLANKO_TRY_OR(copy_into(file, copy), copy_failed);
#define BLANKO_TRY_OR(expression, context)                                           \
    __extension__({                                                                  \
        auto&& blanko_try_result = (expression);                                     \
        if (!blanko_try_result)                                                      \
            return std::unexpected((context)(std::move(blanko_try_result).error())); \
        std::move(blanko_try_result).value();                                        \
    })
