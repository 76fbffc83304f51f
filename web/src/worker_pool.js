// Workers started from one script, each given one job at a time: a worker
// that is free takes the next job from `take` and is handed `message(job)`,
// so no more jobs are under way than there are workers, and they start in
// the order `take` gives them. A worker says it is ready with its first
// message, and `started` hears how many are; each later message answers
// its job, for `done`. A worker that fails
// is let go and its job handed back to `lost`; once none is left, `gone` is
// called and the pool takes no more.
export class WorkerPool {
  #take;
  #message;
  #started;
  #done;
  #lost;
  #gone;
  #starting = new Set();
  #free = [];
  #jobs = new Map();  // worker -> its job

  constructor(url, count, { take, message, started, done, lost, gone }) {
    this.#take = take;
    this.#message = message;
    this.#started = started;
    this.#done = done;
    this.#lost = lost;
    this.#gone = gone;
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
    if (this.#starting.size === 0) queueMicrotask(() => this.#gone());
  }

  /** Workers that have started and not failed. */
  get ready() {
    return this.#free.length + this.#jobs.size;
  }

  /** Jobs under way. */
  get working() {
    return this.#jobs.size;
  }

  /** Gives free workers their next jobs; called when `take` has more. */
  feed() {
    while (this.#free.length) {
      const job = this.#take();
      if (job === undefined) return;
      const worker = this.#free.pop();
      this.#jobs.set(worker, job);
      const message = this.#message(job);
      try {
        worker.postMessage(message);
      } catch {
        this.#fail(worker);  // this browser cannot send such a message
        return;
      }
    }
  }

  #answered(worker, data) {
    if (this.#starting.delete(worker)) {
      this.#free.push(worker);
      this.#started(this.ready);
      this.feed();
      return;
    }
    const job = this.#jobs.get(worker);
    this.#jobs.delete(worker);
    this.#free.push(worker);
    this.feed();
    this.#done(job, data);
  }

  #fail(worker) {
    if (!this.#starting.has(worker) && !this.#free.includes(worker) && !this.#jobs.has(worker)) return;
    worker.terminate();
    this.#starting.delete(worker);
    this.#free = this.#free.filter((w) => w !== worker);
    const job = this.#jobs.get(worker);
    this.#jobs.delete(worker);
    const last = this.#starting.size + this.ready === 0;
    if (job !== undefined) this.#lost(job);
    if (last) this.#gone();
    else this.feed();
  }
}
