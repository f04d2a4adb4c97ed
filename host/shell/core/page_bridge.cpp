/*
 * Supplies the JavaScript that joins pages to the host, and makes and checks the key sent with
 * request bodies. The bridge script defines `window.__QM_SHELL__`; the link scripts look it up at
 * click time and the delivery body at each event, so they send or deliver nothing while it is
 * absent. Calls leave as JSON text through the message handler, and events come back through a
 * symbol property of the same object. Separately, one function makes the body key, the guard
 * script holds it inside a wrapped `fetch`, and another function compares a received header value
 * with it.
 */
#include "core/page_bridge.h"

#include <sys/random.h>

#include <cerrno>

#include "core/fatal.h"

namespace qm::shell {

// The scripts are fixed text: no value from a page or the host is ever spliced into them.
// Values cross as the message handler's JSON text and as arguments of a function call.

std::string page_bridge_script() {
  // A second run returns early, so the first object and its listeners survive. `invoke` turns each
  // failure, even a throw from `stringify`, into a promise rejected with text. `listen` stores the
  // handler only once the host has replied, because the id in the reply is the map key; the
  // function it returns acts once, and later calls do nothing. `deliver` loops over a copy of the
  // handlers, so one that unsubscribes midway does not disturb the loop. Handlers share one parsed
  // payload object, and a handler that throws does not stop the next one. The result is then still
  // true.
  return R"js((() => {
  'use strict';
  if (window.top !== window || location.origin !== 'qm://localhost' || '__QM_SHELL__' in window) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.qmShell;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const textOf = (error) => (error instanceof Error ? error.message : String(error));

  const invoke = (command, args) => {
    let message;
    try {
      message = stringify({ cmd: String(command), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject('malformed message: ' + textOf(error));
    }
    try {
      return post(message).then(
        (value) => value,
        (error) => Promise.reject(textOf(error))
      );
    } catch (error) {
      return Promise.reject(textOf(error));
    }
  };

  // event name -> (listener id -> handler), in subscription order
  const listeners = new Map();

  const listen = async (event, handler) => {
    if (typeof handler !== 'function') throw 'invalid arguments: the handler must be a function';
    const name = String(event);
    const id = await invoke('plugin:event|listen', { event: name });
    let forEvent = listeners.get(name);
    if (!forEvent) listeners.set(name, (forEvent = new Map()));
    forEvent.set(id, handler);
    let listening = true;
    return () => {
      if (!listening) return;
      listening = false;
      forEvent.delete(id);
      if (forEvent.size === 0 && listeners.get(name) === forEvent) listeners.delete(name);
      invoke('plugin:event|unlisten', { event: name, eventId: id }).catch((error) =>
        console.warn('[shell] unlisten failed:', error)
      );
    };
  };

  const deliver = (event, payloadText) => {
    const forEvent = listeners.get(event);
    if (!forEvent || forEvent.size === 0) return false;
    let payload;
    try {
      payload = parse(payloadText);
    } catch (error) {
      console.warn('[shell] event ' + event + ' had a malformed payload:', error);
      return false;
    }
    for (const handler of [...forEvent.values()]) {
      try {
        handler(payload);
      } catch (error) {
        console.error('[shell] a listener of ' + event + ' failed:', error);
      }
    }
    return true;
  };

  const shell = Object.freeze({ invoke, listen, [Symbol.for('qm.shell.deliver')]: deliver });
  Object.defineProperty(window, '__QM_SHELL__', { value: shell, enumerable: false });
})();
)js";
}

std::string event_delivery_body() {
  // `event` and `payload` arrive as parameters of the function this text becomes the body of.
  // `Symbol.for` looks in the global symbol registry, so the text here must equal the one in the
  // bridge script or the lookup finds nothing. False means that no bridge, no listener or no
  // parsable payload was there.
  return R"js(const shell = window.__QM_SHELL__;
const deliver = shell && shell[Symbol.for('qm.shell.deliver')];
return typeof deliver === 'function' ? deliver(event, payload) : false;)js";
}

std::string shell_link_script() {
  return R"js((() => {
  'use strict';
  if (window.top !== window || location.origin !== 'qm://localhost') return;
  const openable = /^(https?:|mailto:|tel:)/i;
  document.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0) return;
    if (event.ctrlKey || event.shiftKey || event.metaKey || event.altKey) return;
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link || link.target !== '_blank') return;
    // The shell never opens a window of its own: external addresses go to the system's handler,
    // anything else goes nowhere.
    event.preventDefault();
    const url = link.href;
    const shell = window.__QM_SHELL__;
    if (!shell || !openable.test(url)) return;
    shell.invoke('plugin:shell|open', { url }).catch((error) =>
      console.warn('[shell] could not open ' + url + ':', error)
    );
  });
})();
)js";
}

std::string opener_link_script() {
  // The conditions exclude those of `shell_link_script`: that one needs no modifier and "_blank",
  // this one needs a modifier and any other target. With both scripts in a page, one click
  // therefore never sends two commands. Alt alone does not count as a modifier here. The address
  // is passed on without a test of its scheme.
  return R"js((() => {
  'use strict';
  if (window.top !== window || location.origin !== 'qm://localhost') return;
  document.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0) return;
    if (!(event.ctrlKey || event.shiftKey || event.metaKey)) return;
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link || link.target === '_blank') return;
    event.preventDefault();
    const url = link.href;
    const shell = window.__QM_SHELL__;
    if (!shell) return;
    shell.invoke('plugin:opener|open_url', { url }).catch((error) =>
      console.warn('[shell] could not open ' + url + ':', error)
    );
  });
})();
)js";
}

}  // namespace qm::shell

namespace qm::shell {

std::string new_bridge_body_key() {
  // 16 bytes give 32 digits, the exact length `bridge_body_guard_script` insists on; change the
  // two together.
  unsigned char bytes[16];
  std::size_t filled = 0;
  // `getrandom` may return fewer bytes than asked for, so the loop continues from `filled` until
  // the buffer is full.
  while (filled < sizeof bytes) {
    const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    // A signal interrupted the call before it delivered anything; asking again loses nothing.
    if (got < 0 && errno == EINTR) continue;
    // The key must not be built from a partly filled buffer. The next line also relies on `fatal`
    // not returning, since a negative `got` would wrap when cast to `std::size_t`.
    if (got <= 0) fatal("cannot read the system's random source");
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (const unsigned char byte : bytes) {
    // High half first: the byte 0x3f adds '3' and then 'f'. The bytes are unsigned, so both
    // indexes stay within 0 to 15.
    key += kHex[byte >> 4];
    key += kHex[byte & 15];
  }
  return key;
}

bool bridge_body_key_matches(std::string_view key, const char* given) {
  // An empty key matches nothing, otherwise an empty header would equal a key that was never set.
  // The null test must come before the view below, which reads up to the terminator.
  if (!given || key.empty()) return false;
  const std::string_view text(given);
  // This early exit depends on the length alone, which is fixed for generated keys. It also keeps
  // the loop's index inside both texts.
  if (text.size() != key.size()) return false;
  unsigned char difference = 0;
  // Each differing pair leaves at least one bit set, as '3' ^ '1' gives 2, and later equal pairs
  // cannot clear it. The loop has no early exit, so its length does not tell where the first
  // difference lies.
  for (std::size_t i = 0; i < key.size(); ++i) difference |= static_cast<unsigned char>(text[i] ^ key[i]);
  return difference == 0;
}

// In the returned script, `fetch` passes other addresses, and GET or HEAD, through unchanged. For
// a write, a `body` in `init` wins over the body of a Request, even when it is null. The body is
// made readable, checked for type, then for size, and sent in a fresh request to the address
// computed at the start. That request takes only the method, body and signal from the call, so the
// caller's own headers are not passed on. Its objects have no prototype, so fields added to
// `Object.prototype` cannot slip in.
std::string bridge_body_guard_script(std::string_view key) {
  // The key is the one value the host places in a page script: hex digits only, as an argument
  // outside every function a page could turn into text.
  if (key.size() != 32 || key.find_first_not_of("0123456789abcdef") != std::string_view::npos)
    fatal("the byte path's body key is malformed");
  // The key is joined into a quoted argument without escaping, which works only because the check
  // above admits nothing but hex digits. `sizeOf` avoids encoding most strings: a UTF-16 unit
  // takes at most 3 bytes in UTF-8, so 5,000,000 units need at most 15,000,000 bytes and fit the
  // limit of 16,777,216, while 6,000,000 might not and are encoded to get the exact size. For
  // XMLHttpRequest, `open` marks or unmarks the object each time because one object can be
  // reopened for another address; `send` consults the mark. The WeakSet keeps no request alive.
  return R"js(((key) => {
  'use strict';
  if (location.origin !== 'qm://localhost') return;
  // Everything the guard relies on is taken now, before any page script runs: page code that
  // replaces globals or prototypes later can neither reach the key nor send a body under it that
  // the host cannot read.
  const apply = Reflect.apply;
  const getter = (proto, name) => Object.getOwnPropertyDescriptor(proto, name).get;
  const URLClass = URL;
  const hrefOf = getter(URL.prototype, 'href');
  const originOf = getter(URL.prototype, 'origin');
  const pathOf = getter(URL.prototype, 'pathname');
  const startsWith = String.prototype.startsWith;
  const upper = String.prototype.toUpperCase;
  const toText = String;
  const bufferLength = getter(ArrayBuffer.prototype, 'byteLength');
  const isView = ArrayBuffer.isView;
  const blobSize = getter(Blob.prototype, 'size');
  const blobBytes = Blob.prototype.arrayBuffer;
  const formEntries = FormData.prototype.entries;
  const requestUrl = getter(Request.prototype, 'url');
  const requestMethod = getter(Request.prototype, 'method');
  const requestBytes = Request.prototype.arrayBuffer;
  const ResponseClass = Response;
  const responseBytes = Response.prototype.arrayBuffer;
  const TypeErrorClass = TypeError;
  const originalFetch = window.fetch;
  const page = window;
  const brand = (read, value) => {
    try {
      apply(read, value, []);
      return true;
    } catch {
      return false;
    }
  };
  // The byte path's absolute address `input` names, or null. A request to the byte path goes to
  // exactly this address, whatever the page's base or its URL class say.
  const bridgeAddress = (input) => {
    try {
      const url = new URLClass(toText(input), location.href);
      return apply(originOf, url, []) === 'qm://localhost' &&
        apply(startsWith, apply(pathOf, url, []), ['/__bridge/'])
        ? apply(hrefOf, url, [])
        : null;
    } catch {
      return null;
    }
  };
  const isBytes = (body) => typeof body === 'string' || isView(body) || brand(bufferLength, body);
  // WebKit holds a request's whole body in the host before its handler sees any of it: a body
  // over the byte path's limit per request is refused here, before it is sent.
  const limit = 16 * 1024 * 1024;
  const typedLength = getter(Object.getPrototypeOf(Uint8Array.prototype), 'byteLength');
  const dataViewLength = getter(DataView.prototype, 'byteLength');
  const encoder = new TextEncoder();
  const encode = TextEncoder.prototype.encode;
  const sizeOf = (body) => {
    if (body == null) return 0;
    if (typeof body === 'string')
      return body.length > limit || body.length * 3 <= limit
        ? body.length
        : apply(typedLength, apply(encode, encoder, [body]), []);
    if (!isView(body)) return apply(bufferLength, body, []);
    try {
      return apply(typedLength, body, []);
    } catch {
      return apply(dataViewLength, body, []);
    }
  };
  const tooLarge = () =>
    new TypeErrorClass('request body too large for the byte path (at most 16 MiB a request; larger files go in parts)');
  // A form's multipart text, built here: WebKit cannot serialise a form that holds a file either.
  const multipart = async (form) => {
    const boundary = '----qm' + crypto.randomUUID().replaceAll('-', '');
    const quote = (text) => String(text).replace(/["\r\n]/g, (c) => encodeURIComponent(c));
    const parts = [];
    for (const [name, value] of apply(formEntries, form, [])) {
      let head = `--${boundary}\r\nContent-Disposition: form-data; name="${quote(name)}"`;
      if (typeof value === 'string') {
        parts.push(head + '\r\n\r\n' + value + '\r\n');
      } else {
        head += `; filename="${quote(value.name)}"\r\nContent-Type: ${value.type || 'application/octet-stream'}`;
        parts.push(head + '\r\n\r\n', new Uint8Array(await apply(blobBytes, value, [])), '\r\n');
      }
    }
    parts.push(`--${boundary}--\r\n`);
    const encoder = new TextEncoder();
    const chunks = parts.map((part) => (typeof part === 'string' ? encoder.encode(part) : part));
    const bytes = new Uint8Array(chunks.reduce((sum, chunk) => sum + chunk.length, 0));
    let at = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    return bytes;
  };
  // Bytes or text the host can read: a blob's bytes, a form's multipart text, any other body
  // read by a response. Whatever comes out must pass the same check before it is sent.
  const readable = async (body) => {
    if (body == null || isBytes(body)) return body;
    if (brand(blobSize, body)) return apply(blobBytes, body, []);
    if (brand(formEntries, body)) return multipart(body);
    return apply(responseBytes, new ResponseClass(body), []);
  };
  const guardedFetch = async function fetch(input, init) {
    const isRequest = brand(requestUrl, input);
    const address = bridgeAddress(isRequest ? apply(requestUrl, input, []) : input);
    if (address === null) return apply(originalFetch, this, [input, init]);
    const method = apply(upper, toText(init?.method ?? (isRequest ? apply(requestMethod, input, []) : 'GET')), []);
    if (method === 'GET' || method === 'HEAD') return apply(originalFetch, this, [input, init]);
    let body = init && 'body' in init ? init.body : isRequest ? await apply(requestBytes, input, []) : null;
    body = await readable(body);
    if (!(body == null || isBytes(body)))
      throw new TypeErrorClass('the bridge takes bytes or text, or a Blob, File or FormData');
    if (sizeOf(body) > limit) throw tooLarge();
    const headers = { __proto__: null, 'x-qm-bridge-body': key };
    return apply(originalFetch, page, [
      address,
      { __proto__: null, method, body, headers, cache: 'no-store', signal: init?.signal }
    ]);
  };
  // Writable: the page's own code may wrap fetch in turn (its wrapper then calls this one).
  window.fetch = guardedFetch;
  const open = XMLHttpRequest.prototype.open;
  const send = XMLHttpRequest.prototype.send;
  const bridged = new WeakSet();
  const mark = WeakSet.prototype.add;
  const unmark = WeakSet.prototype.delete;
  const marked = WeakSet.prototype.has;
  Object.defineProperty(XMLHttpRequest.prototype, 'open', {
    value: function (method, url) {
      apply(bridgeAddress(url) === null ? unmark : mark, bridged, [this]);
      return apply(open, this, arguments);
    },
    writable: true,
    configurable: true
  });
  // Requests of this kind never carry the key: a write they make is refused by the host. A body
  // that refers to a blob is refused here already, with a clearer text.
  Object.defineProperty(XMLHttpRequest.prototype, 'send', {
    value: function (body) {
      if (apply(marked, bridged, [this]) && !(body == null || isBytes(body)))
        throw new TypeErrorClass('the bridge takes string, ArrayBuffer or typed-array bodies; use fetch for others');
      if (apply(marked, bridged, [this]) && sizeOf(body) > limit) throw tooLarge();
      return apply(send, this, arguments);
    },
    writable: true,
    configurable: true
  });
  const beacon = navigator.sendBeacon?.bind(navigator);
  if (beacon)
    Object.defineProperty(navigator, 'sendBeacon', {
      value: (url, data) => (bridgeAddress(url) !== null ? false : beacon(url, data)),
      writable: true,
      configurable: true
    });
})(')js" +
         std::string(key) + "');";
}

}  // namespace qm::shell
