'use strict';
// The web routes' logging: a logger with pino's methods (info, warn, error; an object of fields, then the
// message), silent when none is given. Refused uploads are summed up per address and reason, one line a minute,
// so that a flood of refusals cannot become a flood of log lines.

const SILENT = Object.freeze({ info() {}, warn() {}, error() {}, debug() {} });
const REFUSAL_WINDOW_S = 60;
const MAX_REFUSAL_KEYS = 1000;

function fieldsText(fields) {
  return Object.entries(fields || {}).map(([k, v]) => {
    if (v instanceof Error) return `${k}=${v.stack || v.message}`;
    return `${k}=${typeof v === 'string' ? v : JSON.stringify(v)}`;
  }).join(' ');
}

/** `log` as a logger: pino-like as it is; a function of one text line adapted; anything else silent. */
function asLogger(log) {
  if (log && typeof log.info === 'function' && typeof log.warn === 'function' && typeof log.error === 'function') {
    return log;
  }
  if (typeof log !== 'function') return SILENT;
  const line = (level) => (fields, msg) => log(`${level === 'info' ? '' : `${level}: `}${msg} ${fieldsText(fields)}`.trim());
  return { info: line('info'), warn: line('warn'), error: line('error'), debug() {} };
}

/**
 * `note({ status, reason, address, ... })` logs a refusal at once when its address and reason have not been
 * logged in the last minute, else counts it; the next line logged for them says how many went unlogged.
 */
function createRefusalLog(log, { now = () => Date.now() / 1000 } = {}) {
  const seen = new Map(); // `${address} ${reason}` -> { at, unlogged }
  return {
    note(fields) {
      const key = `${fields.address} ${fields.reason}`;
      const t = now();
      const s = seen.get(key);
      if (s && t - s.at < REFUSAL_WINDOW_S) {
        s.unlogged += 1;
        return;
      }
      if (seen.size >= MAX_REFUSAL_KEYS && !s) seen.delete(seen.keys().next().value);
      seen.delete(key);
      seen.set(key, { at: t, unlogged: 0 });
      log.warn({ event: 'upload refused', ...fields, ...(s && s.unlogged ? { unloggedSince: s.unlogged } : {}) },
        'upload refused');
    },
  };
}

module.exports = { asLogger, createRefusalLog, SILENT };
