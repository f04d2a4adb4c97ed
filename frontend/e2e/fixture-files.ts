import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import type { RequestHandler } from './static-server';

/** A file a test serves: its content type and bytes. */
export interface FixtureFile {
	type: string;
	body: string | Uint8Array;
}

/** A JSON fixture file. */
export const jsonFile = (value: unknown): FixtureFile => ({
	type: 'application/json',
	body: JSON.stringify(value)
});

/** Answers the requests whose path (without the query) names one of `files`; the rest go on. */
export function serveFixtures(files: Record<string, FixtureFile>): RequestHandler {
	return (req, res) => {
		const file = files[(req.url ?? '').split('?')[0]];
		if (!file) return false;
		res.writeHead(200, { 'content-type': file.type });
		res.end(file.body);
		return true;
	};
}

/**
 * Serves asset files from another origin, as the desktop shell's asset scheme does: each file by
 * its name, and "index.json" listing the names. Answers the base address and how to stop it.
 */
export async function serveAssetsFromAnotherOrigin(
	assets: Record<string, FixtureFile>
): Promise<{ base: string; close(): Promise<void> }> {
	const server = createServer((req, res) => {
		const name = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname.slice(1));
		const headers = { 'access-control-allow-origin': '*' };
		if (name === 'index.json') {
			res.writeHead(200, { ...headers, 'content-type': 'application/json' });
			return res.end(JSON.stringify(Object.keys(assets)));
		}
		const file = assets[name];
		res.writeHead(file ? 200 : 404, { ...headers, 'content-type': file?.type ?? 'text/plain' });
		res.end(file?.body ?? 'missing');
	});
	await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
	return {
		base: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
		close: () => new Promise<void>((resolve) => server.close(() => resolve()))
	};
}
