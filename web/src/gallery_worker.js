// A gallery worker: given files, it answers each with what the gallery shows
// of it, the thumbnail handed over rather than copied. A file given while
// another is being made into a thumbnail is read meanwhile, but waits its
// turn to be decoded.
import { readShot, thumbnailOf } from "./thumbnail.js";

let turn = Promise.resolve();
self.addEventListener("message", ({ data: file }) => {
  const reading = readShot(file);
  reading.catch(() => {});  // thumbnailOf takes the failure in its turn
  turn = turn.then(async () => {
    const answer = await thumbnailOf(reading);
    self.postMessage(answer, answer.thumbnail ? [answer.thumbnail] : []);
  }).catch((error) => setTimeout(() => { throw error; }));  // for the page to hear, and to start its files anew
});
self.postMessage("ready");
