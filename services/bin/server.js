#!/usr/bin/env node
'use strict';
// Starts the reference backend in the foreground; prints "listening http://HOST:PORT" once it listens, and logs
// (JSON lines) on stderr.
const { startServer } = require('../src/app');
const { parseOptions, USAGE } = require('../src/options');
const { readOptions, stopOnSignals } = require('../src/command-line');
const { createLogger } = require('../src/logger');

async function main() {
  const opts = readOptions(parseOptions, USAGE);
  if (!opts) return;
  const log = createLogger({ level: opts.logLevel, base: { node: opts.nodeId || `node-${process.pid}` } });
  process.on('uncaughtException', (err) => log.error({ err }, 'uncaught exception'));
  process.on('unhandledRejection', (err) => log.error({ err }, 'unhandled rejection'));
  let service;
  try {
    service = await startServer({ ...opts, log });
  } catch (err) {
    log.fatal({ err }, 'cannot start');
    process.exit(1);
  }
  process.stdout.write(`listening ${service.url}\n`);

  stopOnSignals((signal) => {
    log.info({ signal }, 'shutting down');
    const force = setTimeout(() => process.exit(0), 5000);
    force.unref();
    service.close().then(
      () => process.exit(0),
      (err) => {
        log.error({ err }, 'shutdown failed');
        process.exit(0);
      },
    );
  });
}

main();
