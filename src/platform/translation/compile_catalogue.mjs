// Writes a compiled catalogue (.mo) as a C++ table of its messages, for the page: emscripten's
// gettext cannot read a .mo. The .mo keeps its messages sorted by their English text, in the
// byte order that the table is searched in.
//   node compile_catalogue.mjs CATALOGUE.mo OUTPUT.cpp TABLE_NAME
import { readFileSync, writeFileSync } from 'node:fs';

const [moPath, outputPath, tableName] = process.argv.slice(2);
const mo = readFileSync(moPath);
if (mo.readUInt32LE(0) !== 0x950412de) throw new Error(`${moPath}: not a little-endian .mo file`);
const count = mo.readUInt32LE(8);
const englishTable = mo.readUInt32LE(12);
const translatedTable = mo.readUInt32LE(16);

const text = (table, index) => {
  const length = mo.readUInt32LE(table + 8 * index);
  const offset = mo.readUInt32LE(table + 8 * index + 4);
  return mo.subarray(offset, offset + length);
};
// Every byte that is not plain printable ASCII as a three-digit octal escape, which no following
// character can extend.
const literal = (bytes) =>
  '"' + Array.from(bytes, (b) =>
    b >= 0x20 && b < 0x7f && b !== 0x22 && b !== 0x5c && b !== 0x3f
      ? String.fromCharCode(b) : '\\' + b.toString(8).padStart(3, '0')).join('') + '"';

const rows = [];
for (let i = 0; i < count; ++i) {
  const english = text(englishTable, i);
  if (english.length === 0) continue;  // the catalogue's header
  rows.push(`    {${literal(english)},\n     ${literal(text(translatedTable, i))}},`);
}
writeFileSync(outputPath, `// Made by compile_catalogue.mjs from ${moPath.split('/').pop()}: do not edit.
#include "platform/translation/compiled_catalogue.hpp"

namespace pelimora::translation {
namespace {

constexpr CompiledMessage kMessages[] = {
${rows.join('\n')}
};

}  // namespace

const std::span<const CompiledMessage> ${tableName}{kMessages};

}  // namespace pelimora::translation
`);
