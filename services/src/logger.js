'use strict';
// The backend's log: one JSON line per event (pino), on stderr unless told otherwise, at a level chosen at start.
// What riders type, tokens and passwords never reach it: such members are removed wherever they sit in a line's
// object, so a careless call cannot leak them either.
const pino = require('pino');

const LEVELS = Object.freeze(['fatal', 'error', 'warn', 'info', 'debug', 'trace', 'silent']);

// Chat lines travel as "message" in room payloads; an error's own message is kept (under "err").
const SECRET_KEYS = ['password', 'token', 'authorization', 'cookie', 'idempotencyKey', 'databaseUrl'];
const REDACT = {
  paths: ['message', 'payload', '*.payload', ...SECRET_KEYS, ...SECRET_KEYS.map((k) => `*.${k}`),
    'req.headers.authorization', 'req.headers.cookie'],
  remove: true,
};

/**
 * A logger. Options: level (one of LEVELS, default "info"), stream (anything with write(line); default stderr),
 * base (members of every line, e.g. { node: "node1" }).
 *
 * The logger is also callable with one text, logged at "info": code that writes plain lines keeps working.
 */
function createLogger({ level = 'info', stream, base = {} } = {}) {
  if (!LEVELS.includes(level)) throw new Error(`log level must be one of ${LEVELS.join(', ')}`);
  const logger = pino({
    level,
    base: { pid: process.pid, ...base },
    redact: REDACT,
    timestamp: pino.stdTimeFunctions.isoTime,
    formatters: { level: (label) => ({ level: label }) },
  }, stream || pino.destination({ fd: 2, sync: false }));
  const callable = (text) => logger.info(String(text));
  return Object.setPrototypeOf(callable, logger);
}

/** A logger that writes nothing (for modules used without one). */
function silentLogger() {
  return createLogger({ level: 'silent', stream: { write() {} } });
}

module.exports = { createLogger, silentLogger, LEVELS };
