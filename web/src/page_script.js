// The page's one script. It runs in the page, and again, from a Blob URL of
// its own text, in each of the gallery's workers: the page stays one file
// that works from disk.
if (typeof document === "undefined") await import("./gallery_worker.js");
else await import("./page.js");
