// Draws the page's app icons, the module's LED board as data/pelimora.svg shows it (a row of
// eight LEDs on a circuit board, some lit), as PNG files of the sizes given:
//   node icons.mjs FOLDER SIZE...   (writes FOLDER/icon-SIZE.png)
import { writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

// The picture on a 256-unit square: shapes drawn in order, each a test of a point.
const lit = [true, false, true, true, false, false, true, false];
const shapes = [
  { color: [0x06, 0x30, 0x1b], inside: (x, y) => roundedRect(x, y, 2, 82, 252, 174, 12) },
  { color: [0x0b, 0x4d, 0x2c], inside: (x, y) => roundedRect(x, y, 6, 86, 250, 170, 8) },
  { color: [0xc9, 0xa2, 0x27], inside: (x, y) => roundedRect(x, y, 96, 150, 160, 164, 2) },
  ...lit.flatMap((on, led) => {
    const cx = 26 + 29.4 * led, cy = 124;
    const within = (r) => (x, y) => (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
    return [
      { color: [0x2a, 0x06, 0x06], inside: within(12) },
      { color: on ? [0xff, 0x60, 0x40] : [0x5a, 0x0a, 0x0a], inside: within(10) },
      ...(on ? [{ color: [0xff, 0xf0, 0xd0], inside: (x, y) => (x - cx + 3) ** 2 + (y - cy + 3) ** 2 <= 12 }] : []),
    ];
  }),
];

function roundedRect(x, y, left, top, right, bottom, radius) {
  const dx = Math.max(left + radius - x, 0, x - (right - radius));
  const dy = Math.max(top + radius - y, 0, y - (bottom - radius));
  return x >= left && x <= right && y >= top && y <= bottom && dx * dx + dy * dy <= radius * radius;
}

// RGB rows, each point's colour the mean of 4x4 samples, on black.
function draw(size) {
  const rows = Buffer.alloc(size * (1 + size * 3));
  const samples = 4;
  for (let py = 0; py < size; ++py) {
    rows[py * (1 + size * 3)] = 0;  // no filter
    for (let px = 0; px < size; ++px) {
      const sum = [0, 0, 0];
      for (let s = 0; s < samples * samples; ++s) {
        const x = ((px + ((s % samples) + 0.5) / samples) * 256) / size;
        const y = ((py + (Math.floor(s / samples) + 0.5) / samples) * 256) / size;
        let color = [0, 0, 0];
        for (const shape of shapes) if (shape.inside(x, y)) color = shape.color;
        for (let c = 0; c < 3; ++c) sum[c] += color[c];
      }
      for (let c = 0; c < 3; ++c) {
        rows[py * (1 + size * 3) + 1 + px * 3 + c] = Math.round(sum[c] / (samples * samples));
      }
    }
  }
  return rows;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

function png(size) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;  // bits per sample
  header[9] = 2;  // RGB
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
                        chunk('IHDR', header), chunk('IDAT', deflateSync(draw(size), { level: 9 })),
                        chunk('IEND', Buffer.alloc(0))]);
}

const [folder, ...sizes] = process.argv.slice(2);
for (const size of sizes) writeFileSync(`${folder}/icon-${size}.png`, png(Number(size)));
