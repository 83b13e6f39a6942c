'use strict';
// A failure that hits every rider at once (the shared store away, say) would write one error line per event of
// every connection. Through this logger each kind of error line (its message and its error's message) is
// written once per window; the next one after the window says how many were left out.

const DEFAULT_WINDOW_MS = 10 * 1000;

/** `log` with its `error` lines throttled by kind; every other level passes as it is. */
function throttleErrors(log, { windowMs = DEFAULT_WINDOW_MS, now = () => Date.now() } = {}) {
  const kinds = new Map(); // kind -> { until, left }
  const throttled = Object.create(log);
  throttled.error = function error(fields, msg, ...rest) {
    const text = typeof fields === 'string' ? fields : msg;
    const cause = fields && fields.err && fields.err.message;
    const kind = `${text}\u0000${cause || ''}`;
    const t = now();
    const seen = kinds.get(kind);
    if (seen && t < seen.until) {
      seen.left += 1;
      return;
    }
    if (kinds.size > 1000) {
      for (const [k, v] of kinds) if (t >= v.until) kinds.delete(k);
      // Errors that all differ (ids in their text): forget them rather than keep them all.
      if (kinds.size > 1000) kinds.clear();
    }
    kinds.set(kind, { until: t + windowMs, left: 0 });
    const left = seen ? seen.left : 0;
    if (typeof fields === 'string') log.error(left ? { alikeLeftOut: left } : {}, fields, msg, ...rest);
    else log.error(left ? { ...fields, alikeLeftOut: left } : fields, msg, ...rest);
  };
  return throttled;
}

module.exports = { throttleErrors };
