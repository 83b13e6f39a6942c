'use strict';
// Test helpers: an in-process server on a free loopback port and socket.io-client 4.8 clients.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { io } = require('socket.io-client');
const { startServer } = require('../src/app');
const { createLogger } = require('../src/logger');

const QUIET_MS = 150;

async function startTestServer(opts = {}) {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ride-backend-test-'));
  // Every line the server logs, as the object its JSON text holds.
  const logs = [];
  const service = await startServer({
    port: 0,
    host: '127.0.0.1',
    dataDir,
    transformIntervalMs: 100,
    log: createLogger({ level: 'debug', stream: { write: (line) => logs.push(JSON.parse(line)) } }),
    ...opts,
  });
  const clients = [];
  return {
    ...service,
    dataDir,
    logs,
    /** Connect a client to a namespace; resolves once connected, with every received event recorded. */
    async connect(namespace, options = {}) {
      const socket = io(`${service.url}${namespace}`, {
        transports: ['websocket'], forceNew: true, reconnection: false, ...options,
      });
      clients.push(socket);
      socket.received = [];
      socket.onAny((event, ...args) => socket.received.push({ event, args }));
      await new Promise((resolve, reject) => {
        socket.once('connect', resolve);
        socket.once('connect_error', reject);
      });
      return socket;
    },
    async stop() {
      await service.close();
      for (const c of clients) c.disconnect();
      fs.rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

/** Run `fn(server)` against a test server started with `opts`, stopped after whatever happens. */
async function withServer(fn, opts) {
  const srv = await startTestServer(opts);
  try {
    await fn(srv);
  } finally {
    await srv.stop();
  }
}

/** The next `event` on `socket` (its first argument), or a rejection after `ms`. */
function next(socket, event, ms = 2000) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      socket.off(event, handler);
      reject(new Error(`no "${event}" within ${ms} ms`));
    }, ms);
    function handler(payload) {
      clearTimeout(timer);
      socket.off(event, handler);
      resolve(payload);
    }
    socket.on(event, handler);
  });
}

/** The next `event` on `socket` whose payload satisfies `pred`. */
function nextWhere(socket, event, pred, ms = 2000) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      socket.off(event, handler);
      reject(new Error(`no matching "${event}" within ${ms} ms`));
    }, ms);
    function handler(payload) {
      let ok = false;
      try { ok = pred(payload); } catch { ok = false; }
      if (!ok) return;
      clearTimeout(timer);
      socket.off(event, handler);
      resolve(payload);
    }
    socket.on(event, handler);
  });
}

/** Resolves to the list of `event` payloads received within `ms` (default: a short quiet period). */
function collect(socket, event, ms = QUIET_MS) {
  return new Promise((resolve) => {
    const got = [];
    const handler = (p) => got.push(p);
    socket.on(event, handler);
    setTimeout(() => {
      socket.off(event, handler);
      resolve(got);
    }, ms);
  });
}

/** Resolves to every event (name and payload) received by the socket within `ms`. */
function collectAll(socket, ms = QUIET_MS) {
  return new Promise((resolve) => {
    const start = socket.received.length;
    setTimeout(() => resolve(socket.received.slice(start)), ms);
  });
}

function sleep(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

/** Parse a double-encoded list: "data" must be a JSON string holding the text of an array. */
function parseList(payload) {
  if (typeof payload.data !== 'string') throw new Error('"data" is not a JSON string');
  const list = JSON.parse(payload.data);
  if (!Array.isArray(list)) throw new Error('"data" does not hold an array');
  return list;
}

/** Every member value of an outbound payload is a JSON string. */
function allStrings(obj) {
  return Object.values(obj).every((v) => typeof v === 'string');
}

module.exports = { startTestServer, withServer, next, nextWhere, collect, collectAll, sleep, parseList, allStrings, QUIET_MS };
