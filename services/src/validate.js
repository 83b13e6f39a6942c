'use strict';
// Payload checks shared by the room namespaces. Inbound members may be JSON strings, numbers or booleans;
// every check returns the member as text, or undefined when it does not pass.

const LIMITS = Object.freeze({
  maxKeys: 24, // members in one payload
  nickName: 64,
  accountId: 64,
  avatar: 512,
  roomName: 64,
  socketId: 64,
  message: 200,
  number: 32, // characters of a decimal text
});

function isPlainObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v) && Object.getPrototypeOf(v) === Object.prototype;
}

/**
 * Member as text: strings well-formed (a lone surrogate, which JSON lets through, becomes U+FFFD, so nothing
 * relayed breaks a peer's UTF-8), finite numbers in plain decimal form, booleans as "true"/"false".
 */
function asText(v) {
  if (typeof v === 'string') return v.toWellFormed();
  if (typeof v === 'number' && Number.isFinite(v)) return String(v);
  if (typeof v === 'boolean') return v ? 'true' : 'false';
  return undefined;
}

// Control characters (C0, DEL, C1) are refused in every text member.
const CONTROL = /[\u0000-\u001f\u007f-\u009f]/;

function text(max, { allowEmpty = false } = {}) {
  return (v) => {
    const t = asText(v);
    if (t === undefined || t.length > max || CONTROL.test(t)) return undefined;
    if (!allowEmpty && t.trim() === '') return undefined;
    return t;
  };
}

/** Well-formed text of at most `max` code points (an emoji is one, though two UTF-16 units). */
function withinCodePoints(t, max) {
  if (t.length <= max) return true;
  let n = 0;
  for (const _ of t) if (++n > max) return false;
  return true;
}

/** Text of at most `max` characters (code points), not only blanks, no control characters. */
function line(max) {
  return (v) => {
    const t = asText(v);
    if (t === undefined || CONTROL.test(t) || t.trim() === '' || !withinCodePoints(t, max)) return undefined;
    return t;
  };
}

const BLANKS = /[\s\u0000-\u001f\u007f-\u009f]+/g;
const graphemes = new Intl.Segmenter(undefined, { granularity: 'grapheme' });

/**
 * A name the server shows to others: never refused, cleaned instead. Control characters and runs of blanks become
 * one space, the ends are trimmed, a longer name is cut to `max` code points without splitting a character (an
 * emoji with its modifiers stays whole), and a name with nothing left, or no text at all, is `fallback`.
 */
function displayName(max, fallback) {
  return (v) => {
    const raw = asText(v);
    if (raw === undefined) return fallback;
    if (raw.length <= max && !CONTROL.test(raw) && !/^\s|\s$|\s\s/.test(raw) && raw !== '') return raw;
    const t = raw.replace(BLANKS, ' ').trim();
    if (t === '') return fallback;
    if (withinCodePoints(t, max)) return t;
    let out = '';
    let points = 0;
    for (const { segment } of graphemes.segment(t)) {
      const n = [...segment].length;
      if (points + n > max) break;
      out += segment;
      points += n;
    }
    // A single character longer than the bound (stacked marks): its first code points.
    if (out === '') out = [...t].slice(0, max).join('');
    return out.trim() || fallback;
  };
}

const DECIMAL = /^[+-]?(\d+(\.\d*)?|\.\d+)$/;
const INTEGER = /^\d+$/;

/** Decimal text within [min, max]. */
function decimal(min, max) {
  return (v) => {
    const t = asText(v);
    if (t === undefined || t.length > LIMITS.number || !DECIMAL.test(t.trim())) return undefined;
    const x = Number(t.trim());
    if (!Number.isFinite(x) || x < min || x > max) return undefined;
    return t.trim();
  };
}

/** Whole number text within [min, max]. */
function integer(min, max) {
  return (v) => {
    const t = asText(v);
    if (t === undefined || t.length > LIMITS.number || !INTEGER.test(t.trim())) return undefined;
    const x = Number(t.trim());
    if (!Number.isSafeInteger(x) || x < min || x > max) return undefined;
    return String(x);
  };
}

/** "true" or "false" in any letter case, or a JSON boolean; returns a boolean. */
function boolean(v) {
  if (typeof v === 'boolean') return v;
  if (typeof v !== 'string') return undefined;
  const t = v.trim().toLowerCase();
  if (t === 'true') return true;
  if (t === 'false') return false;
  return undefined;
}

const roomName = (v) => {
  const t = asText(v);
  if (t === undefined || !/^[A-Za-z0-9_.-]{1,64}$/.test(t)) return undefined;
  return t;
};

const FIELDS = Object.freeze({
  nickName: displayName(LIMITS.nickName, 'Rider'),
  accountId: text(LIMITS.accountId),
  avatar: text(LIMITS.avatar, { allowEmpty: true }),
  socketId: text(LIMITS.socketId),
  message: line(LIMITS.message),
  roomName,
  room: roomName,
  speed: decimal(0, 1000),
  distance: decimal(0, 1e7),
  currentPoint: integer(0, 1e6),
  playerPath: integer(0, 3),
  gameModel: integer(0, 99),
  watchType: integer(0, 9),
  isNpc: boolean,
});

/**
 * Check a payload against a schema { member: fieldName | checker } (required) and optional members
 * (prefixed with "?"). Returns the cleaned object, or null when the payload is malformed.
 */
function check(payload, schema) {
  if (!isPlainObject(payload)) return null;
  if (Object.keys(payload).length > LIMITS.maxKeys) return null;
  const out = {};
  for (const [rawKey, spec] of Object.entries(schema)) {
    const optional = rawKey.startsWith('?');
    const key = optional ? rawKey.slice(1) : rawKey;
    const checker = typeof spec === 'function' ? spec : FIELDS[spec];
    if (!Object.prototype.hasOwnProperty.call(payload, key)) {
      if (optional) continue;
      return null;
    }
    const v = checker(payload[key]);
    if (v === undefined) return null;
    out[key] = v;
  }
  return out;
}

module.exports = {
  LIMITS, FIELDS, check, asText, boolean, isPlainObject, decimal, integer, text, line, displayName,
};
