'use strict';
// Open Socket.IO connections per client address, bounded so that one host cannot take the server's sockets.
// A refused connection gets an HTTP error naming the reason (the client sees a connect error), never a
// silent drop.
const { addressKey, requestAddress } = require('./address');

const REFUSAL_LOG_INTERVAL_MS = 60 * 1000;

function createConnectionLimit({ maxPerAddress, trustedProxies = new Set(), log, now = () => Date.now() }) {
  const open = new Map(); // address key -> open connections
  const lastLogged = new Map(); // address key -> time of the last refusal logged

  const keyOf = (req) => addressKey(requestAddress(req, trustedProxies));

  return {
    keyOf,
    /** Engine.IO's allowRequest: called for every new connection before it is set up. */
    allowRequest(req, callback) {
      const key = keyOf(req);
      if ((open.get(key) || 0) < maxPerAddress) return callback(null, true);
      const t = now();
      if (!(t - (lastLogged.get(key) || -Infinity) < REFUSAL_LOG_INTERVAL_MS)) {
        lastLogged.set(key, t);
        log.warn({ address: key, open: maxPerAddress },
          'connections refused: too many from this address (logged once a minute)');
      }
      return callback('too many connections from this address', false);
    },
    /** Count an accepted Engine.IO connection until it closes. */
    track(engineSocket) {
      const key = keyOf(engineSocket.request);
      open.set(key, (open.get(key) || 0) + 1);
      engineSocket.once('close', () => {
        const n = (open.get(key) || 1) - 1;
        if (n > 0) open.set(key, n);
        else {
          open.delete(key);
          lastLogged.delete(key);
        }
      });
    },
    openFrom(key) {
      return open.get(key) || 0;
    },
  };
}

module.exports = { createConnectionLimit };
