#!/usr/bin/env node
'use strict';
// Starts the reference backend in the foreground; prints "listening http://HOST:PORT" once it listens.
const { startServer } = require('../src/app');
const { parseOptions, USAGE } = require('../src/options');

async function main() {
  let opts;
  try {
    opts = parseOptions(process.argv.slice(2));
  } catch (err) {
    process.stderr.write(`${err.message}\n${USAGE}\n`);
    process.exit(2);
  }
  if (opts.help) {
    process.stdout.write(`${USAGE}\n`);
    return;
  }
  let service;
  try {
    service = await startServer(opts);
  } catch (err) {
    process.stderr.write(`cannot start: ${err.message}\n`);
    process.exit(1);
  }
  process.stdout.write(`listening ${service.url}\n`);

  let stopping = false;
  const stop = (signal) => {
    if (stopping) return;
    stopping = true;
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
  };
  process.on('SIGINT', () => stop('SIGINT'));
  process.on('SIGTERM', () => stop('SIGTERM'));
  process.on('uncaughtException', (err) => {
    process.stderr.write(`uncaught: ${err && err.stack ? err.stack : err}\n`);
  });
  process.on('unhandledRejection', (err) => {
    process.stderr.write(`unhandled rejection: ${err && err.stack ? err.stack : err}\n`);
  });
}

main();
