// Writes the page's service worker for this release: the list of the files it keeps and a
// digest of their contents, which names its cache.
//   node release.mjs SW_TEMPLATE OUTPUT FILE...   (the files as the page names them, in OUTPUT's folder)
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

const [template, output, ...files] = process.argv.slice(2);
const digest = createHash('sha256');
for (const file of files) digest.update(file).update('\0').update(readFileSync(join(dirname(output), file)));
const release = digest.digest('hex').slice(0, 16);
const text = readFileSync(template, 'utf8');
if (!text.includes("'RELEASE'") || !text.includes('...FILES')) throw new Error(`${template} lacks its place holders`);
writeFileSync(output, text.replace("'RELEASE'", `'${release}'`).replace('...FILES', files.map((f) => `'${f}'`).join(', ')));
