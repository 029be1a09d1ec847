// Makes pelimora.html, the page in one file that runs from disk: index.html with the page's
// modules, the main-thread build, the console font and the icon inlined. The build's wasm goes in
// gzip-compressed (a third of its base64 as it is), unpacked by the browser before the build starts.
//   node single_file.mjs INDEX_HTML MAIN_JS MAIN_WASM FONT ICON OUTPUT MODULE...
// The modules, each imported by the ones after it, become one: their imports of each other (one
// line each) go, and so do their export keywords.
import { readFileSync, writeFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';

const [index, main, wasm, font, icon, output, ...modules] = process.argv.slice(2);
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

function asPart(file) {
  return inline(file).replace(/^import \{[^}]*\} from '\.\/[a-z_]+\.js';\n/gm, '')
    .replace(/^export /gm, '');
}

// The build, started with its wasm unpacked from the file (program.js calls it as it calls main.js's).
const packedWasm = gzipSync(readFileSync(wasm), { level: 9 }).toString('base64');
const build = `${inline(main)}
{
  const build = window.pelimoraMainThread;
  window.pelimoraMainThread = async (options) => {
    const packed = await fetch('data:application/gzip;base64,${packedWasm}');
    const wasmBinary = await new Response(packed.body.pipeThrough(new DecompressionStream('gzip'))).arrayBuffer();
    return build({ ...options, wasmBinary });
  };
}`;

const fontUrl = `data:application/octet-stream;base64,${readFileSync(font).toString('base64')}`;
let single = replaceOnce(html, '<html lang="fr">', `<html lang="fr" data-font="${fontUrl}">`);
// A file installs as no app, and its icon comes along.
single = replaceOnce(single, '<link rel="manifest" href="manifest.json">\n', '');
single = replaceOnce(single, '<link rel="icon" href="icon-192.png">',
                     `<link rel="icon" href="data:image/png;base64,${readFileSync(icon).toString('base64')}">`);
single = replaceOnce(single, '<script type="module" src="page.js"></script>',
                     `<script>${build}</script>\n<script type="module">${modules.map(asPart).join('\n')}</script>`);
writeFileSync(output, single);
