#!/usr/bin/env node
'use strict';
// Starts the reference backend in the foreground; prints "listening http://HOST:PORT" once it listens.
const { startServer } = require('../src/app');
const { parseOptions, USAGE } = require('../src/options');
const { readOptions, stopOnSignals } = require('../src/command-line');

async function main() {
  const opts = readOptions(parseOptions, USAGE);
  if (!opts) return;
  let service;
  try {
    service = await startServer(opts);
  } catch (err) {
    process.stderr.write(`cannot start: ${err.message}\n`);
    process.exit(1);
  }
  process.stdout.write(`listening ${service.url}\n`);

  stopOnSignals((signal) => {
    process.stderr.write(`${signal}: shutting down\n`);
    const force = setTimeout(() => process.exit(0), 5000);
    force.unref();
    service.close().then(
      () => process.exit(0),
      (err) => {
        process.stderr.write(`shutdown error: ${err && err.stack ? err.stack : err}\n`);
        process.exit(0);
      },
    );
  });
  process.on('uncaughtException', (err) => {
    process.stderr.write(`uncaught: ${err && err.stack ? err.stack : err}\n`);
  });
  process.on('unhandledRejection', (err) => {
    process.stderr.write(`unhandled rejection: ${err && err.stack ? err.stack : err}\n`);
  });
}

main();
