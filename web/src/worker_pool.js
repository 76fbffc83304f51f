// Workers started from one script, each given at most `jobsEach` jobs at a
// time: a worker with room takes the next job from `take` and is handed
// `message(job)`, so the jobs under way stay few, and they start in the
// order `take` gives them, the idlest worker first. A worker says it is
// ready with its first message, and `started` hears how many are; each later
// message answers its oldest job, for `done`. A worker that fails is let go
// and its jobs handed back to `lost`; once none is left, `gone` is called
// and the pool takes no more.

// Handing a job over can wait on the browser (for a file, its size and
// type): a feed that has taken this long goes on in a task of its own.
const kFeedMilliseconds = 10;

export class WorkerPool {
  #jobsEach;
  #handlers;
  #starting = new Set();
  #jobs = new Map();  // a ready worker -> its jobs under way, oldest first
  #working = 0;
  #feedLater = false;

  constructor(url, count, jobsEach, handlers) {
    this.#jobsEach = jobsEach;
    this.#handlers = handlers;
    for (let i = 0; i < count; ++i) {
      let worker;
      try {
        worker = new Worker(url);
      } catch {
        break;  // refused here, as it would be again
      }
      this.#starting.add(worker);
      worker.addEventListener("message", ({ data }) => this.#answered(worker, data));
      worker.addEventListener("error", () => this.#fail(worker));
      worker.addEventListener("messageerror", () => this.#fail(worker));
    }
    if (this.#starting.size === 0) queueMicrotask(() => this.#handlers.gone());
  }

  /** Workers that have started and not failed. */
  get ready() {
    return this.#jobs.size;
  }

  /** Jobs under way. */
  get working() {
    return this.#working;
  }

  /** Gives workers with room their next jobs; called when `take` has more. */
  feed() {
    const start = performance.now();
    for (;;) {
      if (performance.now() - start > kFeedMilliseconds) {
        if (!this.#feedLater) {
          this.#feedLater = true;
          setTimeout(() => {
            this.#feedLater = false;
            this.feed();
          });
        }
        return;
      }
      let idlest = null;
      let fewest = this.#jobsEach;
      for (const [worker, jobs] of this.#jobs) {
        if (jobs.length < fewest) [idlest, fewest] = [worker, jobs.length];
      }
      if (idlest === null) return;
      const job = this.#handlers.take();
      if (job === undefined) return;
      this.#jobs.get(idlest).push(job);
      this.#working++;
      try {
        idlest.postMessage(this.#handlers.message(job));
      } catch {
        this.#fail(idlest);  // this browser cannot send such a message
        return;
      }
    }
  }

  #answered(worker, data) {
    if (this.#starting.delete(worker)) {
      this.#jobs.set(worker, []);
      this.#handlers.started(this.ready);
      this.feed();
      return;
    }
    const job = this.#jobs.get(worker).shift();
    this.#working--;
    this.feed();
    this.#handlers.done(job, data);
  }

  #fail(worker) {
    if (!this.#starting.delete(worker) && !this.#jobs.has(worker)) return;
    worker.terminate();
    const jobs = this.#jobs.get(worker) ?? [];
    this.#jobs.delete(worker);
    this.#working -= jobs.length;
    if (jobs.length) this.#handlers.lost(jobs);
    if (this.#starting.size + this.#jobs.size === 0) this.#handlers.gone();
    else this.feed();
  }
}
