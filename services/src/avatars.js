'use strict';
// Generated avatar pictures: 32 distinct 96x96 JPEG images, made once on first use.
const { encodeJpeg } = require('./jpeg');

const AVATAR_COUNT = 32;
const SIZE = 96;

function hsl(h, s, l) {
  const a = s * Math.min(l, 1 - l);
  const f = (n) => {
    const k = (n + h / 30) % 12;
    return Math.round(255 * (l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1))));
  };
  return [f(0), f(8), f(4)];
}

/** RGB pixels of avatar n: a coloured disc background with a head-and-shoulders figure. */
function avatarPixels(n) {
  const bg = hsl((n * 360) / AVATAR_COUNT, 0.55, 0.55);
  const ring = hsl(((n * 360) / AVATAR_COUNT + 180) % 360, 0.5, 0.35);
  const figure = hsl(((n * 137) % 360), 0.35, 0.9);
  const stripe = n % 4;
  const px = new Uint8Array(SIZE * SIZE * 3);
  const c = SIZE / 2;
  for (let y = 0; y < SIZE; y++) {
    for (let x = 0; x < SIZE; x++) {
      let col = bg;
      const dx = x - c + 0.5;
      const dy = y - c + 0.5;
      const r = Math.hypot(dx, dy);
      if (r > SIZE / 2 - 4) col = ring;
      else if (stripe && ((x + y * stripe) >> 3) % 2 === 0 && r > SIZE / 2 - 12) col = ring;
      const head = Math.hypot(dx, dy + 12) < 17;
      const body = dy > 10 && Math.hypot(dx / 1.4, dy - 42) < 30 && r < SIZE / 2 - 4;
      if (head || body) col = figure;
      const o = (y * SIZE + x) * 3;
      px[o] = col[0]; px[o + 1] = col[1]; px[o + 2] = col[2];
    }
  }
  return px;
}

let cache = null;

/** The JPEG bytes of avatar n (0..31), or null for any other n. */
function avatarJpeg(n) {
  if (!Number.isInteger(n) || n < 0 || n >= AVATAR_COUNT) return null;
  if (!cache) cache = new Array(AVATAR_COUNT).fill(null);
  if (!cache[n]) cache[n] = encodeJpeg(avatarPixels(n), SIZE, SIZE, 85);
  return cache[n];
}

/** Parse a request path "/avatars/<n>.jpg"; returns n or null. Query strings must be removed first. */
function avatarIndexFromPath(pathname) {
  const m = /^\/avatars\/(0|[1-9][0-9]?)\.jpg$/.exec(pathname);
  if (!m) return null;
  const n = Number(m[1]);
  return n < AVATAR_COUNT ? n : null;
}

module.exports = { AVATAR_COUNT, avatarJpeg, avatarIndexFromPath, avatarPixels };
