#pragma once
// Every use of RapidJSON goes through this header: a failed RapidJSON check raises std::runtime_error
// carrying the condition's text (for example "IsObject()"), so that a malformed or wrongly typed
// document becomes an error the reader can report, never an abort.

#include <stdexcept>

#if defined(RAPIDJSON_RAPIDJSON_H_) && !defined(VANTIKO_RAPIDJSON_ASSERT)
#error "include net/rapidjson_assert.h before any RapidJSON header"
#endif

#define VANTIKO_RAPIDJSON_ASSERT 1
#define RAPIDJSON_ASSERT(x)                 \
  do {                                      \
    if (!(x)) throw std::runtime_error(#x); \
  } while (0)

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
