#include "core/page_bridge.h"

namespace qm::shell {

// The scripts are fixed text: no value from a page or the host is ever spliced into them.
// Values cross as the message handler's JSON text and as arguments of a function call.

std::string page_bridge_script() {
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

std::string bridge_body_guard_script() {
  // WebKit cannot hand a body that refers to a blob (a Blob, a File, a FormData holding one) to
  // the application scheme's handler: such bodies are read into bytes here, in the page, first.
  return R"js((() => {
  'use strict';
  if (location.origin !== 'qm://localhost') return;
  const bridge = (url) => {
    try {
      const parsed = new URL(url, location.href);
      return parsed.origin === 'qm://localhost' && parsed.pathname.startsWith('/__bridge/');
    } catch {
      return false;
    }
  };
  const plain = (body) =>
    body == null || typeof body === 'string' || body instanceof ArrayBuffer || ArrayBuffer.isView(body);
  // WebKit holds a request's whole body in the host before its handler sees any of it: a body
  // over the byte path's limit per request is refused here, before it is sent.
  const limit = 16 * 1024 * 1024;
  const tooLarge = (body) => {
    if (body == null) return false;
    if (typeof body !== 'string') return body.byteLength > limit;
    if (body.length > limit) return true;
    return body.length * 3 > limit && new TextEncoder().encode(body).byteLength > limit;
  };
  const refusal = () =>
    new TypeError('request body too large for the byte path (at most 16 MiB a request; larger files go in parts)');
  // A form's multipart text, built here: WebKit cannot serialise a form that holds a file either.
  const multipart = async (form) => {
    const boundary = '----qm' + crypto.randomUUID().replaceAll('-', '');
    const quote = (text) => String(text).replace(/["\r\n]/g, (c) => encodeURIComponent(c));
    const parts = [];
    for (const [name, value] of form.entries()) {
      let head = `--${boundary}\r\nContent-Disposition: form-data; name="${quote(name)}"`;
      if (typeof value === 'string') {
        parts.push(head + '\r\n\r\n' + value + '\r\n');
      } else {
        head += `; filename="${quote(value.name)}"\r\nContent-Type: ${value.type || 'application/octet-stream'}`;
        parts.push(head + '\r\n\r\n', new Uint8Array(await value.arrayBuffer()), '\r\n');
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
  const originalFetch = window.fetch;
  const guardedFetch = async function fetch(input, init) {
    const url = input instanceof Request ? input.url : String(input);
    if (!bridge(url)) return originalFetch.call(this, input, init);
    const method = String(init?.method ?? (input instanceof Request ? input.method : 'GET')).toUpperCase();
    if (method === 'GET' || method === 'HEAD') return originalFetch.call(this, input, init);
    let body = init && 'body' in init ? init.body : input instanceof Request ? await input.arrayBuffer() : null;
    if (body instanceof Blob) body = await body.arrayBuffer();
    else if (body instanceof FormData) body = await multipart(body);
    else if (!plain(body)) body = await new Response(body).arrayBuffer();
    if (tooLarge(body)) throw refusal();
    return originalFetch.call(this, url, { method, body, signal: init?.signal });
  };
  // Writable: the page's own code may wrap fetch in turn (its wrapper then calls this one).
  window.fetch = guardedFetch;
  const open = XMLHttpRequest.prototype.open;
  const send = XMLHttpRequest.prototype.send;
  const urls = new WeakMap();
  Object.defineProperty(XMLHttpRequest.prototype, 'open', {
    value: function (method, url, ...rest) {
      urls.set(this, String(url));
      return open.call(this, method, url, ...rest);
    },
    writable: true,
    configurable: true
  });
  Object.defineProperty(XMLHttpRequest.prototype, 'send', {
    value: function (body) {
      if (bridge(urls.get(this) ?? '') && !plain(body))
        throw new TypeError('the bridge takes string, ArrayBuffer or typed-array bodies; use fetch for others');
      if (bridge(urls.get(this) ?? '') && tooLarge(body)) throw refusal();
      return send.call(this, body);
    },
    writable: true,
    configurable: true
  });
  const beacon = navigator.sendBeacon?.bind(navigator);
  if (beacon)
    Object.defineProperty(navigator, 'sendBeacon', {
      value: (url, data) => (bridge(url) ? false : beacon(url, data)),
      writable: true,
      configurable: true
    });
})();)js";
}

}  // namespace qm::shell
