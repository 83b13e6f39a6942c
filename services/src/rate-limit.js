'use strict';
// Token buckets by key: each key may spend `burst` at once and earns `perSecond` back. At most `maxKeys` keys are
// remembered; past that the one used longest ago is forgotten (it comes back with a full bucket, which only
// errs towards letting a rider through).

function createRateLimit({ burst, perSecond, maxKeys = 10000, now = () => Date.now() / 1000 }) {
  if (!(burst >= 1 && perSecond > 0 && maxKeys >= 1)) throw new Error('a rate needs burst >= 1 and perSecond > 0');
  const buckets = new Map(); // key -> { tokens, at }; in order of last use

  return {
    /** Spend one token of `key`: 0 when there was one, else the seconds until there is. */
    take(key) {
      const t = now();
      let b = buckets.get(key);
      if (b) {
        buckets.delete(key);
        b.tokens = Math.min(burst, b.tokens + Math.max(0, t - b.at) * perSecond);
        b.at = t;
      } else {
        b = { tokens: burst, at: t };
        if (buckets.size >= maxKeys) buckets.delete(buckets.keys().next().value);
      }
      buckets.set(key, b);
      if (b.tokens >= 1) {
        b.tokens -= 1;
        return 0;
      }
      return (1 - b.tokens) / perSecond;
    },
    get size() {
      return buckets.size;
    },
  };
}

module.exports = { createRateLimit };
