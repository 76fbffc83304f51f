// How the module reads every one- and two-byte spell name, in the table the
// native tests build (tests/support/code_page_932_table.cpp): one line a
// name, its bytes in hex, the form (A, J or E) and the text. Runs wherever
// the module runs, so Node and the browser can be held to one digest.

// A long header of a 1 × 1 picture with no stream, holding the name.
function shotNamed(name) {
  const file = new Uint8Array(104);
  file.set([0x42, 0x53, 0x54, 0x53, 2, 3], 0);
  file[12] = 1;
  file[14] = 1;
  file.set(name, 24);
  return file;
}

const hex = (byte) => byte.toString(16).toUpperCase().padStart(2, "0");

// The form follows from the text: only an escaped name has a backslash, and
// only a Japanese one has characters beyond ASCII.
function form(text) {
  if (text.includes("\\")) return "E";
  return /[^\x00-\x7F]/.test(text) ? "J" : "A";
}

export function spellNameTable(decodeBestShot) {
  const lines = [];
  const add = (name) => {
    const text = decodeBestShot(shotNamed(name)).spellName;
    lines.push(`${name.map(hex).join("")} ${form(text)} ${text}\n`);
  };
  for (let byte = 1; byte <= 0xff; ++byte) add([byte]);
  for (let lead = 0x81; lead <= 0xfc; ++lead) {
    for (let trail = 0x40; trail <= 0xfc; ++trail) {
      if (trail !== 0x7f) add([lead, trail]);
    }
  }
  return lines.join("");
}

// FNV-1a, 64 bits, over the table's UTF-8 bytes, in 16 hex digits.
export function tableDigest(table) {
  let hash = 0xcbf29ce484222325n;
  for (const byte of new TextEncoder().encode(table)) {
    hash ^= BigInt(byte);
    hash = (hash * 0x100000001b3n) & 0xffffffffffffffffn;
  }
  return hash.toString(16).toUpperCase().padStart(16, "0");
}
