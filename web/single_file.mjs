// Makes pelimora.html, the page in one file that runs from disk: index.html with the page's
// script, the main-thread build (its wasm inlined) and the console font inlined.
//   node single_file.mjs INDEX_HTML PAGE_JS MAIN_JS FONT OUTPUT
import { readFileSync, writeFileSync } from 'node:fs';

const [index, page, main, font, output] = process.argv.slice(2);
const html = readFileSync(index, 'utf8');

// An inlined script must not end its own element early.
function inline(file) {
  const text = readFileSync(file, 'utf8');
  if (/<\/script/i.test(text)) throw new Error(`${file} holds "</script": it cannot be inlined`);
  return text;
}

function replaceOnce(text, from, to) {
  if (text.split(from).length !== 2) throw new Error(`index.html must hold ${from} once`);
  return text.replace(from, () => to);
}

const fontUrl = `data:application/octet-stream;base64,${readFileSync(font).toString('base64')}`;
let single = replaceOnce(html, '<html lang="fr">', `<html lang="fr" data-font="${fontUrl}">`);
single = replaceOnce(single, '<script type="module" src="page.js"></script>',
                     `<script>${inline(main)}</script>\n<script type="module">${inline(page)}</script>`);
writeFileSync(output, single);
