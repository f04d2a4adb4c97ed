// A loopback HTTPS update service for the updater's tests (never shipped).
// Usage: node update_server.mjs <folder> — needs <folder>/cert.pem and key.pem; serves
//   /api/qm-maker/updater  → <folder>/manifest.json (200) or 204 when there is none;
//   /files/<name>          → <folder>/files/<name> with its length;
//   /redirect/<name>       → 302 to /files/<name>;
//   /slow/<name>           → <folder>/files/<name> with its length, two bytes a second.
// Prints the port on its first line (the test stops it by its process id), then appends each request's path to <folder>/requests.log.
import { createServer } from 'node:https';
import { appendFileSync, existsSync, readFileSync } from 'node:fs';
import { basename, join } from 'node:path';

const folder = process.argv[2];
const server = createServer(
	{ cert: readFileSync(join(folder, 'cert.pem')), key: readFileSync(join(folder, 'key.pem')) },
	(request, response) => {
		const url = new URL(request.url ?? '/', 'https://127.0.0.1');
		appendFileSync(join(folder, 'requests.log'), `${request.url}\n`);
		if (url.pathname === '/api/qm-maker/updater') {
			const manifest = join(folder, 'manifest.json');
			if (!existsSync(manifest)) return response.writeHead(204).end();
			return response.writeHead(200, { 'Content-Type': 'application/json' }).end(readFileSync(manifest));
		}
		const [, kind, name] = url.pathname.split('/');
		if (kind === 'redirect') return response.writeHead(302, { Location: `/files/${name}` }).end();
		const file = join(folder, 'files', basename(name ?? ''));
		if ((kind !== 'files' && kind !== 'slow') || !existsSync(file)) return response.writeHead(404).end();
		const bytes = readFileSync(file);
		response.writeHead(200, { 'Content-Length': bytes.length });
		if (kind === 'slow') {
			let at = 0;
			const drip = setInterval(() => {
				if (response.destroyed || at >= bytes.length) {
					clearInterval(drip);
					return response.end();
				}
				response.write(bytes.subarray(at, at + 1));
				at += 1;
			}, 500);
			request.on('close', () => clearInterval(drip));
			return;
		}
		// In several pieces, so the download reports progress more than once.
		const piece = Math.max(1, Math.ceil(bytes.length / 4));
		for (let at = 0; at < bytes.length; at += piece) response.write(bytes.subarray(at, at + piece));
		response.end();
	}
);
server.listen(0, '127.0.0.1', () => {
	const address = server.address();
	process.stdout.write(`${typeof address === 'object' && address ? address.port : 0}\n`);
});
