'use strict';
// What the service's commands share: reading their options, and stopping once on SIGINT or SIGTERM.

/**
 * The options `parse(argv)` makes of the command line. A bad option: its message and `usage` on stderr, exit 2.
 * `--help` (parse answers { help: true }): `usage` on stdout and null.
 */
function readOptions(parse, usage, argv = process.argv.slice(2)) {
  let opts;
  try {
    opts = parse(argv);
  } catch (err) {
    process.stderr.write(`${err.message}\n${usage}\n`);
    process.exit(2);
  }
  if (opts.help) {
    process.stdout.write(`${usage}\n`);
    return null;
  }
  return opts;
}

/** Calls `stop(signal)` on the first SIGINT or SIGTERM, once. Returns a function that tells whether it has. */
function stopOnSignals(stop) {
  let stopping = false;
  const onSignal = (signal) => {
    if (stopping) return;
    stopping = true;
    stop(signal);
  };
  process.on('SIGINT', () => onSignal('SIGINT'));
  process.on('SIGTERM', () => onSignal('SIGTERM'));
  return () => stopping;
}

module.exports = { readOptions, stopOnSignals };
