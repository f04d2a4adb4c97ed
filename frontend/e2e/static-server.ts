import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname, join, normalize, sep } from 'node:path';

const types: Record<string, string> = {
	'.html': 'text/html; charset=utf-8',
	'.js': 'text/javascript; charset=utf-8',
	'.css': 'text/css; charset=utf-8',
	'.json': 'application/json',
	'.svg': 'image/svg+xml',
	'.png': 'image/png',
	'.woff2': 'font/woff2',
	'.zip': 'application/zip',
	'.wav': 'audio/wav',
	'.ogg': 'audio/ogg',
	'.ico': 'image/x-icon'
};

/** Answers a request itself (a stand-in service, a replaced file); false lets the static files answer. */
export type RequestHandler = (req: IncomingMessage, res: ServerResponse) => boolean | Promise<boolean>;

export interface StaticServer {
	url: string;
	close(): Promise<void>;
}

/** Serves a static build on 127.0.0.1; paths without a file answer the single page (index.html). */
export async function serveStatic(root: string, handle?: RequestHandler): Promise<StaticServer> {
	const server: Server = createServer(async (req, res) => {
		if (handle && (await handle(req, res))) return;
		const urlPath = decodeURIComponent(new URL(req.url ?? '/', 'http://127.0.0.1').pathname);
		const candidate = normalize(join(root, urlPath));
		let file = join(root, 'index.html');
		if (candidate.startsWith(root + sep)) {
			const info = await stat(candidate).catch(() => null);
			if (info?.isFile()) file = candidate;
			else if (info?.isDirectory()) {
				const index = join(candidate, 'index.html');
				if ((await stat(index).catch(() => null))?.isFile()) file = index;
			}
		}
		res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
		createReadStream(file).pipe(res);
	});
	await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
	const { port } = server.address() as AddressInfo;
	return {
		url: `http://127.0.0.1:${port}`,
		close: () => new Promise((resolve) => server.close(() => resolve()))
	};
}
