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
  nickName: text(LIMITS.nickName),
  accountId: text(LIMITS.accountId),
  avatar: text(LIMITS.avatar, { allowEmpty: true }),
  socketId: text(LIMITS.socketId),
  message: text(LIMITS.message),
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

module.exports = { LIMITS, FIELDS, check, asText, boolean, isPlainObject, decimal, integer, text };
