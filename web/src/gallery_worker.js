// A gallery worker: given a file, it answers with what the gallery shows of
// it, the thumbnail handed over rather than copied.
import { thumbnailOf } from "./thumbnail.js";

self.addEventListener("message", async ({ data: file }) => {
  const answer = await thumbnailOf(file);
  self.postMessage(answer, answer.thumbnail ? [answer.thumbnail] : []);
});
self.postMessage("ready");
