#pragma once
// Libraries opened when first needed (dlopen) rather than at the program's start: a process that never
// needs them never maps them, nor the libraries they bring along. A library that is missing, or lacks a
// function, leaves its table incomplete; callers then treat what it serves as unavailable.
//
// A table is a struct with one function pointer per function, named after it and listed once:
//
//   #define FOO_FUNCTIONS(X) X(foo_open) X(foo_close)
//   struct FooApi { FOO_FUNCTIONS(PLATFORM_LIBRARY_FUNCTION) };
//
//   bool TakeFoo(FooApi& api) {
//     platform::SharedLibrary library("libfoo.so.1");
//     FOO_FUNCTIONS(PLATFORM_TAKE_FUNCTION)  // takes every function into `api` from `library`
//     return library.complete();
//   }
//   using Foo = platform::LibraryTable<FooApi, TakeFoo>;  // Foo::Load(), then Foo::functions()

// A member of a table: a pointer of the type of the function, declared by the library's header.
#define PLATFORM_LIBRARY_FUNCTION(name) decltype(&::name) name = nullptr;
// Takes the function into the table `api` from the SharedLibrary `library`.
#define PLATFORM_TAKE_FUNCTION(name) library.Take(api.name, #name);

namespace platform {

class SharedLibrary {
 public:
  // Opens the library by its name (RTLD_NOW | RTLD_LOCAL). It is never closed: the functions taken from
  // it live in tables that last as long as the process.
  explicit SharedLibrary(const char* soname);

  // The address of a symbol of the library; null when the library or the symbol is missing.
  void* Symbol(const char* name) const;
  // Sets `function` to the library's function `name`; a missing one makes the library incomplete.
  template <class Function>
  void Take(Function*& function, const char* name) {
    function = reinterpret_cast<Function*>(Symbol(name));
    complete_ = complete_ && function != nullptr;
  }
  // True when the library opened and every function taken so far was found.
  bool complete() const { return complete_; }

 private:
  void* handle_;
  bool complete_;
};

// The process's one table of type Api, filled by Take on the first call of Load(); Take says whether
// every function was found. Load() gives that answer ever after, from any thread.
template <class Api, bool (*Take)(Api&)>
class LibraryTable {
 public:
  static bool Load() {
    static const bool loaded = Take(api_);
    return loaded;
  }
  // The functions, once Load() succeeded.
  static const Api& functions() { return api_; }

 private:
  static inline Api api_;
};

}  // namespace platform
