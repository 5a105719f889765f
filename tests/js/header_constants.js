// Reads the text constants a C++ header defines, so that a page script's test
// expects exactly the names the native side uses.
'use strict';

const fs = require('node:fs');

// The value of `inline constexpr std::string_view <name> = "<value>";` in the
// header at `path`; throws when the header defines no such constant.
function headerConstant(path, name) {
  const text = fs.readFileSync(path, 'utf8');
  const found = text.match(new RegExp(`std::string_view ${name} = "([^"\\\\]*)";`));
  if (!found) throw new Error(`${path} defines no text constant ${name}`);
  return found[1];
}

module.exports = { headerConstant };
