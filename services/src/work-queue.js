'use strict';
// A bound on work that shares the event loop with the room traffic: at most `active` jobs run at once (each
// yields between its small steps), at most `waiting` more wait their turn in arrival order, and beyond that a
// job is refused at once rather than queued without end.

class Busy extends Error {
  constructor() {
    super('busy');
    this.status = 503;
  }
}

function createWorkQueue({ active = 2, waiting = 100 } = {}) {
  let running = 0;
  const queue = [];

  function startNext() {
    while (running < active && queue.length > 0) {
      const { job, resolve, reject } = queue.shift();
      running += 1;
      Promise.resolve()
        .then(job)
        .then(resolve, reject)
        .finally(() => {
          running -= 1;
          startNext();
        });
    }
  }

  return {
    /** Run `job` (returning a value or a promise) in its turn; rejects with a Busy error when the queue is full. */
    run(job) {
      if (queue.length >= waiting) return Promise.reject(new Busy());
      return new Promise((resolve, reject) => {
        queue.push({ job, resolve, reject });
        startNext();
      });
    },
    get running() {
      return running;
    },
    get waiting() {
      return queue.length;
    },
  };
}

module.exports = { createWorkQueue, Busy };
