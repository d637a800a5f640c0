// Strings across the interface: narrow driver texts become task-allocated wide strings that
// the host frees, and the host's wide strings become narrow fixed-size fields. Each byte maps
// to the character of the same code (and back, up to U+00FF).
#pragma once

#include <cstddef>
#include <cstring>

#include "fci/com_base.h"
#include "platform/task_memory.h"

// Hands `text` to the host as a wide string. An empty (or null) text gives a null string.
inline HRESULT ToTaskMemWide(LPWSTR* out, const char* text) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (text == nullptr || text[0] == '\0') return S_OK;
  const std::size_t length = std::strlen(text);
  auto* wide = static_cast<LPWSTR>(CoTaskMemAlloc(2 * length + 2));
  if (wide == nullptr) return E_OUTOFMEMORY;
  std::memset(wide, 0, 2 * length + 2);
  std::size_t converted = 0;
  for (; converted < length; ++converted) {
    wide[converted] = static_cast<WCHAR>(static_cast<unsigned char>(text[converted]));
  }
  if (converted == 0) {
    CoTaskMemFree(wide);
    return E_FAIL;
  }
  *out = wide;
  return S_OK;
}

inline std::size_t WideLength(LPCWSTR text) {
  std::size_t length = 0;
  if (text != nullptr) {
    while (text[length] != 0) ++length;
  }
  return length;
}

// A task-allocated copy of a wide string. A null text gives a null copy.
inline HRESULT CopyTaskMemWide(LPWSTR* out, LPCWSTR text) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (text == nullptr) return S_OK;
  const std::size_t length = WideLength(text);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(2 * length + 2));
  if (copy == nullptr) return E_OUTOFMEMORY;
  std::memset(copy, 0, 2 * length + 2);
  std::memcpy(copy, text, 2 * length);
  *out = copy;
  return S_OK;
}

// Converts a wide text into a narrow field of `size` bytes: at most size - 1 characters, a
// character above U+00FF ends the conversion. -1 when the text has `size` characters or more
// (it did not fit whole), else 0. A null text gives an empty field.
inline int WideToFixed(char* buffer, std::size_t size, LPCWSTR text) {
  if (buffer == nullptr || size == 0) return -1;
  std::memset(buffer, 0, size);
  if (text == nullptr) return 0;
  const std::size_t length = WideLength(text);
  for (std::size_t i = 0; i < length && i + 1 < size; ++i) {
    if (text[i] > 0xFF) break;
    buffer[i] = static_cast<char>(static_cast<unsigned char>(text[i]));
  }
  return length >= size ? -1 : 0;
}
