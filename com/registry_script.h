// The registrar: reads a registry script in the usual registrar syntax and applies it for
// registration or unregistration.
//
//   HKCR
//   {
//     NoRemove CLSID
//     {
//       ForceRemove {guid} = s 'Display name'
//       {
//         InprocServer32 = s '%MODULE%'
//         {
//           val ThreadingModel = s 'Both'
//         }
//       }
//     }
//   }
//
// Tokens are separated by white space; a quoted string uses single quotes, a quote inside it
// doubled. `= s 'text'` gives a key its default value, `val NAME = s 'text'` (or `= d N`) a
// named value. %NAME% is replaced by its text before the script is read, %% by one percent sign.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "fci/com_base.h"

namespace com {

enum class ScriptMode { Register, Unregister };

// Replacements for %NAME%: the texts are inserted as they are, so a text that goes inside a
// quoted string must already have its quotes doubled (QuoteForScript).
using ScriptReplacements = std::map<std::string, std::string, std::less<>>;

// The text with every single quote doubled.
std::string QuoteForScript(std::string_view text);

// Applies the script. Registration: every key is opened or created and its default value and
// named values set; a ForceRemove key is deleted with its whole subtree first. Unregistration:
// the named values are deleted, then every key, deepest first, that has no subkeys left and is
// not marked NoRemove; a ProgID (a key under HKCR with a CLSID subkey) stays whole while the
// other registry view still registers its class (platform::registry::KeyInOtherView). Missing
// keys and values are no error when unregistering.
// A script that cannot be read gives E_INVALIDARG and changes nothing; a failing registry
// change gives its HRESULT and stops the work.
HRESULT ApplyRegistryScript(std::string_view script, const ScriptReplacements& replacements, ScriptMode mode);

}  // namespace com
